// What the main window needs of the definition editor window, so that the two windows meet
// through a small interface.
#pragma once

class QString;
class QWidget;

namespace quillon {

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
};

} // namespace quillon
