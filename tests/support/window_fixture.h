// The set-up the window tests share: a definition editor on its own, or a main window that owns
// one, each with fake prompts, shown on the offscreen screen.
#pragma once

#include "fake_editor_prompts.h"
#include "fake_prompts.h"
#include "support/temp_dir.h"
#include "ui/definition_editor.h"
#include "ui/main_window.h"

#include <QObject>

#include <memory>
#include <string>

namespace quillon::testing {

/// What every window test starts from: the program does not end when its last window closes,
/// and Qt's own texts are Japanese. Call it from initTestCase.
void PrepareWindowTests();

/// The child of `owner` named `name`; ends the test program when there is none, so that a
/// renamed control fails loudly.
template <typename T> T* NamedChild(const QObject* owner, const char* name) {
    T* found = owner->findChild<T*>(QString::fromLatin1(name));
    if (!found)
        qFatal("no widget %s", name);
    return found;
}

/// A shown definition editor on its own with fake prompts; every insertion, removal and move of
/// its step list is checked against the model rules by a QAbstractItemModelTester.
struct EditorFixture {
    EditorFixture();

    TempDir dir;
    std::unique_ptr<TFProp> editor;
    FakeEditorPrompts* prompts = nullptr; ///< owned by the editor
};

/// A shown main window that owns a definition editor, both with fake prompts.
struct MainWindowFixture {
    MainWindowFixture();

    /// Writes `bytes` as "data.csv" in the folder and opens it through the open command with
    /// open option 0; true when a document is open afterwards.
    bool open(const std::string& bytes);

    TempDir dir;
    std::unique_ptr<TFVReg> window;
    TFProp* editor = nullptr;                   ///< owned by the window
    FakePrompts* prompts = nullptr;             ///< owned by the window
    FakeEditorPrompts* editorPrompts = nullptr; ///< owned by the editor
};

} // namespace quillon::testing
