/*
 * Builds shown windows whose prompts are fakes that the test can still reach after the window has
 * taken ownership of them. The main window fixture opens a document by queueing the file choice
 * first and then triggering the menu command.
 */
#include "support/window_fixture.h"

#include "ui/app_setup.h"

#include <QAbstractItemModelTester>
#include <QApplication>

namespace quillon::testing {

void PrepareWindowTests() {
    QApplication::setQuitOnLastWindowClosed(false);
    // Dereferences the application instance, so the QApplication must exist before this call.
    InstallJapaneseTranslations(*QCoreApplication::instance());
}

EditorFixture::EditorFixture() : editor(std::make_unique<TFProp>()) {
    auto fake = std::make_unique<FakeEditorPrompts>();
    // The raw pointer is taken before the move, which leaves fake null.
    prompts = fake.get();
    editor->setPrompts(std::move(fake));
    // The editor is the tester's parent and deletes it.
    new QAbstractItemModelTester(editor->procList()->model(),
                                 QAbstractItemModelTester::FailureReportingMode::QtTest,
                                 editor.get());
    editor->show();
}

MainWindowFixture::MainWindowFixture() : window(std::make_unique<TFVReg>()) {
    auto fake = std::make_unique<FakePrompts>();
    prompts = fake.get();
    window->setPrompts(std::move(fake));
    // Owned through its Qt parent, the window, so the fixture must not delete it.
    editor = new TFProp(window.get());
    auto fakeEditor = std::make_unique<FakeEditorPrompts>();
    editorPrompts = fakeEditor.get();
    editor->setPrompts(std::move(fakeEditor));
    window->setDefinitionEditor(editor);
    window->show();
}

bool MainWindowFixture::open(const std::string& bytes) {
    const std::string path = dir.write("data.csv", bytes);
    prompts->choices.push_back(FileChoice{{QString::fromStdString(path)}, 0});
    window->MenuOpenClick();
    return window->isDocumentOpen();
}

} // namespace quillon::testing
