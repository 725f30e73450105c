// The one file dialog that names every delimited file: the toolkit's dialog with the separator
// choice and, when opening, the header check box added below its own controls.
#pragma once

#include <QDialog>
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

/// The separator group `SepGB` with its choices `CommaRB`, `TabRB` and `NoneRB`, and with
/// `withHeader` the header box `HeaderCB`, in one row. The comma choice starts selected and the
/// header box clear.
class OpenOptionControls : public QWidget {
    Q_OBJECT
public:
    OpenOptionControls(bool withHeader, QWidget* parent = nullptr);

    /// The open option that the controls give now: separator code 0 (comma), 1 (TAB) or 2 (none),
    /// plus 4 when the header box is there and ticked.
    int chosenOpenOption() const;

private:
    QGroupBox* m_separatorGroup;
    QRadioButton* m_comma;
    QRadioButton* m_tab;
    QRadioButton* m_none;
    QCheckBox* m_header = nullptr;
};

/// The file dialog with its added controls. Each dialog starts with the comma choice selected
/// and the header box clear; the choices are read when the user confirms.
class CsvFileDialog : public QFileDialog {
    Q_OBJECT
public:
    /// A dialog in `mode`; `multiple` lets the open dialog take several existing files.
    CsvFileDialog(FileDialogMode mode, bool multiple, QWidget* parent = nullptr);

    /// The open option that the added controls give now (see OpenOptionControls).
    int chosenOpenOption() const;

private:
    OpenOptionControls* m_options;
};

/// Shows a new dialog modally and returns the user's choice, or nothing when the dialog was
/// cancelled or closed.
std::optional<FileChoice> ChooseCsvFiles(FileDialogMode mode, bool multiple);

/// The small dialog `OpenOptionDlg` that asks how files that were dropped on the window are to
/// be read: the open dialog's separator choice and header box, with the files named above them.
class OpenOptionDialog : public QDialog {
    Q_OBJECT
public:
    OpenOptionDialog(const QStringList& paths, QWidget* parent = nullptr);
    /// The open option that the controls give now.
    int chosenOpenOption() const;

private:
    OpenOptionControls* m_options;
};

/// Shows the open option dialog for `paths` modally; the chosen open option, or nothing when
/// it was cancelled or closed.
std::optional<int> ChooseOpenOption(const QStringList& paths, QWidget* parent);

} // namespace quillon
