// The one file dialog that names every delimited file: the toolkit's dialog with the separator
// choice and, when opening, the header check box added below its own controls.
#pragma once

#include <QFileDialog>
#include <QStringList>

#include <optional>

class QCheckBox;
class QGroupBox;
class QRadioButton;

namespace quillon {

enum class FileDialogMode { Open, Save };

/// What the user confirmed in the file dialog.
struct FileChoice {
    QStringList paths;  ///< full paths; exactly one unless several files were allowed
    int openOption = 0; ///< separator code, plus 4 when the header box was ticked
};

/// The file dialog with its added controls. Each dialog starts with the comma choice selected
/// and the header box clear; the choices are read when the user confirms.
class CsvFileDialog : public QFileDialog {
    Q_OBJECT
public:
    /// A dialog in `mode`; `multiple` lets the open dialog take several existing files.
    CsvFileDialog(FileDialogMode mode, bool multiple, QWidget* parent = nullptr);

    /// The open option that the controls give now: separator code 0 (comma), 1 (TAB) or 2 (none),
    /// plus 4 when the header box (open mode only) is ticked.
    int chosenOpenOption() const;

private:
    QGroupBox* m_separatorGroup;
    QRadioButton* m_comma;
    QRadioButton* m_tab;
    QRadioButton* m_none;
    QCheckBox* m_header = nullptr;
};

/// Shows a new dialog modally and returns the user's choice, or nothing when the dialog was
/// cancelled or closed.
std::optional<FileChoice> ChooseCsvFiles(FileDialogMode mode, bool multiple);

} // namespace quillon
