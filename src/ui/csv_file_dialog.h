// The one file dialog that names every delimited file: the toolkit's dialog with the separator
// choice and, when opening, the header check box added below its own controls.
#pragma once

#include "text/text_file.h"

#include <QDialog>
#include <QFileDialog>
#include <QStringList>

#include <optional>

class QCheckBox;
class QComboBox;
class QTableWidget;
class QGroupBox;
class QRadioButton;

namespace quillon {

enum class FileDialogMode { Open, Save };

/// What the user confirmed in the file dialog.
struct FileChoice {
    QStringList paths;  ///< full paths; exactly one unless several files were allowed
    int openOption = 0; ///< separator code, plus 4 when the header box was ticked
    /// The encoding chosen: Auto only when opening. The default is the program's own.
    TextEncoding encoding = TextEncoding::Cp932;
    /// The line ends chosen; none: detected when opening, the file's own when saving.
    std::optional<Newline> newline = Newline::CrLf;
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

/// The file dialog with its added controls. Each dialog starts with the comma choice selected,
/// the header box clear, detection of the encoding and the line ends when opening, and the
/// choices are read when the user confirms. When opening, the first lines of the file under the
/// cursor are shown below, split as they will be read.
class CsvFileDialog : public QFileDialog {
    Q_OBJECT
public:
    /// A dialog in `mode`; `multiple` lets the open dialog take several existing files.
    CsvFileDialog(FileDialogMode mode, bool multiple, QWidget* parent = nullptr);

    /// The open option that the added controls give now (see OpenOptionControls).
    int chosenOpenOption() const;
    /// The encoding the control `EncodingCB` gives now (Auto only when opening).
    TextEncoding chosenEncoding() const;
    /// The line ends the control `NewlineCB` gives now; none for its first entry, "自動".
    std::optional<Newline> chosenNewline() const;
    /// Selects `encoding` (not Auto) and `newline` in the controls: a save starts from the
    /// file's own.
    void setFormat(TextEncoding encoding, Newline newline);

    /// How many lines the preview `PreviewGrid` shows at most.
    static constexpr int kPreviewLines = 8;

private:
    OpenOptionControls* m_options;
    QComboBox* m_encoding;
    QComboBox* m_newline;
    QTableWidget* m_preview = nullptr;
    QString m_previewPath;

    void showPreview();
};

/// Shows a new dialog modally and returns the user's choice, or nothing when the dialog was
/// cancelled or closed.
std::optional<FileChoice> ChooseCsvFiles(FileDialogMode mode, bool multiple);

/// As above, a save dialog starting from `format`'s encoding and line ends.
std::optional<FileChoice> ChooseCsvFiles(FileDialogMode mode, bool multiple,
                                         const TextFormat& format);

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
