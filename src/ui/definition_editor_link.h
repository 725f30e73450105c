// What the main window needs of the definition editor window, so that the two windows meet
// through a small interface.
#pragma once

#include <functional>

class QString;
class QWidget;

namespace quillon {

class DefinitionDocument;
class PreviewBox;
struct LastFolders;

struct TProcDef;

/// The definition as the step runner reads it: the rows of the editor's step list, in order.
class DefinitionSteps {
public:
    virtual ~DefinitionSteps() = default;
    /// Number of steps.
    virtual int stepCount() const = 0;
    /// The step of row `index` (0 to stepCount() - 1), owned by its row.
    virtual const TProcDef& step(int index) const = 0;
    /// Index of the selected row, or -1.
    virtual int selectedStep() const = 0;
    /// Makes `index` the only selected row and shows its step, which removes every step marker.
    virtual void selectStep(int index) = 0;
    /// Writes the edits pending on the property page into the selected step.
    virtual void commitEdits() = 0;
    /// Shows (`on`) or removes the step marker of row `index`.
    virtual void setStepMarker(int index, bool on) = 0;
};

/// The definition editor as the main window sees it.
class DefinitionEditorLink {
public:
    virtual ~DefinitionEditorLink() = default;
    /// The editor's window, for its placement in the settings file and its visibility.
    virtual QWidget* editorWindow() = 0;
    /// Shows the editor window.
    virtual void showEditor() = 0;
    /// Asks the editor to close; it may ask to save its definition. True when it is hidden now.
    virtual bool requestClose() = 0;
    /// Opens the definition file `path` in the editor, reporting its own errors.
    virtual void openDefinition(const QString& path) = 0;
    /// Puts the editor in the always-on-top layer (true) or takes it out (false), without moving,
    /// resizing or activating it.
    virtual void setStaysOnTop(bool onTop) = 0;
    /// Where the editor's definition and list dialogs were last confirmed, kept by the caller for
    /// the settings file (not owned); the editor remembers them itself without one.
    virtual void setLastFolders(LastFolders* folders) { static_cast<void>(folders); }
    /// The definition the runner works through, or null for an editor that holds none.
    virtual DefinitionSteps* definition() { return nullptr; }
    /// The definition as a document that steps may be added to, or null for an editor that
    /// holds none.
    virtual DefinitionDocument* definitionDocument() { return nullptr; }
    /// Where the editor shows a preview's counts and its apply and discard commands, or null.
    virtual PreviewBox* previewBox() { return nullptr; }
    /// Sets what the editor's preview command calls, and what it calls whenever its definition
    /// changes (a step added, deleted, moved or edited, a definition opened).
    virtual void setPreviewHandlers(std::function<void()> preview,
                                    std::function<void()> definitionChanged) {
        static_cast<void>(preview);
        static_cast<void>(definitionChanged);
    }
};

} // namespace quillon
