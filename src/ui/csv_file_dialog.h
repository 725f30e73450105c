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
class QLabel;
class QTableWidget;
class QVBoxLayout;
class QGroupBox;
class QLineEdit;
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
    /// A batch: every file is read and converted before any is replaced.
    bool checkFirst = false;
    /// A batch: each original is kept as its path with this suffix; empty keeps nothing.
    QString backupSuffix = QString();
};

/// The encoding box `EncodingCB` and the line-end box `NewlineCB` with their labels, in one row.
/// Opening, the encoding box starts at "自動判別" and the line ends at "自動"; saving, the
/// encoding box has no detection.
class TextFormatControls : public QWidget {
    Q_OBJECT
public:
    TextFormatControls(bool opening, QWidget* parent = nullptr);

    /// The encoding the encoding box gives now (Auto only when opening).
    TextEncoding chosenEncoding() const;
    /// The line ends the line-end box gives now; none for its first entry, "自動".
    std::optional<Newline> chosenNewline() const;
    /// Selects `encoding` (not Auto) and `newline`.
    void setFormat(TextEncoding encoding, Newline newline);

signals:
    /// The user chose another encoding or line end.
    void changed();

private:
    QComboBox* m_encoding;
    QComboBox* m_newline;
};

/// The separator group `SepGB` with its choices `CommaRB`, `TabRB` and `NoneRB`, and with
/// `withHeader` the header box `HeaderCB`, and the CSV form group `CsvFormGB` ("CSV の形式":
/// `StandardRB` "標準", `BlankSeparatedRB` "空白区切りあり", enabled with the comma choice), in
/// one row. The comma choice starts selected, the header box clear and the form blank-separated.
class OpenOptionControls : public QWidget {
    Q_OBJECT
public:
    OpenOptionControls(bool withHeader, QWidget* parent = nullptr);

    /// The open option that the controls give now: separator code 0 (comma), 1 (TAB) or 2 (none),
    /// plus 4 when the header box is there and ticked, plus 8 (kStandardCsvFlag) for commas read
    /// by the standard reading.
    int chosenOpenOption() const;
    /// Selects the separator, the header box and the CSV form of `openOption`.
    void setOpenOption(int openOption);

private:
    QGroupBox* m_separatorGroup;
    QGroupBox* m_formGroup;
    QRadioButton* m_standard;
    QRadioButton* m_blankSeparated;
    QRadioButton* m_comma;
    QRadioButton* m_tab;
    QRadioButton* m_none;
    QCheckBox* m_header = nullptr;
};

/// The choices of a batch: the check box `CheckCB` and the backup box `BackupCB`, both clear,
/// with the backup suffix `BackupSuffixEdit` (".bak"), enabled with the backup box, in one row.
class BatchOptionControls : public QWidget {
    Q_OBJECT
public:
    explicit BatchOptionControls(QWidget* parent = nullptr);

    /// Whether every file is to be read and converted before any is replaced.
    bool chosenCheck() const;
    /// The backup suffix when the backup box is ticked; empty otherwise.
    QString chosenBackupSuffix() const;
    /// False, with the focus put on the suffix, when originals are to be kept under a suffix
    /// that is empty or names a folder.
    bool acceptable();

private:
    QCheckBox* m_check;
    QCheckBox* m_backup;
    QLineEdit* m_backupSuffix;
};

/// The file dialog with its added controls. Each dialog starts with the comma choice selected,
/// the header box clear, detection of the encoding and the line ends when opening, and the
/// choices are read when the user confirms. When opening, the first lines of the file clicked or
/// typed are shown below in `PreviewGrid`, split by the chosen separator (the captions too),
/// with `PreviewInfoLbl` above naming the encoding and line ends they were read as and, for
/// commas, both readings' column counts when they differ; a file whose later lines the
/// blank-separated reading widens gets the standard one selected, once. Opening several files for a
/// batch, the batch choices (BatchOptionControls) come below the preview.
class CsvFileDialog : public QFileDialog {
    Q_OBJECT
public:
    /// A dialog in `mode`; `multiple` lets the open dialog take several existing files.
    CsvFileDialog(FileDialogMode mode, bool multiple, QWidget* parent = nullptr);

    /// The open option that the added controls give now (see OpenOptionControls).
    int chosenOpenOption() const;
    /// Selects the separator, header and CSV form of `openOption`: a save starts from the
    /// document's own.
    void setOpenOption(int openOption);
    /// The encoding the control `EncodingCB` gives now (Auto only when opening).
    TextEncoding chosenEncoding() const;
    /// The line ends the control `NewlineCB` gives now; none for its first entry, "自動".
    std::optional<Newline> chosenNewline() const;
    /// Selects `encoding` (not Auto) and `newline` in the controls: a save starts from the
    /// file's own.
    void setFormat(TextEncoding encoding, Newline newline);
    /// Starts the dialog at `start`: in that folder, or in the folder of that file with its name
    /// proposed.
    void setStart(const QString& start);
    /// Whether the check box asks for every file to be checked first (false without the box).
    bool chosenCheck() const;
    /// The backup suffix when the backup box is ticked; empty otherwise.
    QString chosenBackupSuffix() const;

    /// How many lines the preview `PreviewGrid` shows at most.
    static constexpr int kPreviewLines = 8;
    /// How many files the batch's dialog shows at least in its list of the folder.
    static constexpr int kBatchFileRows = 8;

protected:
    /// Refuses a batch whose backup suffix is empty or names a folder.
    void accept() override;

private:
    OpenOptionControls* m_options;
    TextFormatControls* m_format;
    QTableWidget* m_preview = nullptr;
    QLabel* m_previewInfo = nullptr;
    BatchOptionControls* m_batch = nullptr;
    QString m_previewPath;
    QString m_proposedFor; // the file the standard reading was proposed for

    void showPreview();
    /// Makes the folder's list tall enough for `rows` files.
    void showFileRows(int rows);
    void previewTypedName(const QString& text);
    /// Adds to `facts` the column counts of the two readings of commas when they differ; true
    /// when the standard reading is to be proposed, as the other widens later lines.
    bool compareCsvForms(std::string_view bytes, int option, const ReadChoice& choice,
                         QStringList& facts);
    void fillPreview(const TCsvList& table, bool header, const ForeignChars& foreign);
};

/// The encoding box's name of `encoding` (not Auto), and the line-end box's of `newline`.
QString EncodingName(TextEncoding encoding);
QString NewlineName(Newline newline);

/// Shows a new dialog modally, started at `start` (see setStart; none when empty), and returns
/// the user's choice, or nothing when the dialog was cancelled or closed.
std::optional<FileChoice> ChooseCsvFiles(FileDialogMode mode, bool multiple,
                                         const QString& start = QString());

/// As above, a save dialog starting from `format`'s encoding and line ends and from
/// `openOption`'s separator, header and CSV form.
std::optional<FileChoice> ChooseCsvFiles(FileDialogMode mode, bool multiple,
                                         const TextFormat& format, int openOption,
                                         const QString& start = QString());

/// The small dialog `OpenOptionDlg` that asks how files that were dropped on the window are to
/// be read: the open dialog's separator choice, header box, encoding and line ends, with the
/// files named above them, and for several files the batch dialog's choices.
class OpenOptionDialog : public QDialog {
    Q_OBJECT
public:
    OpenOptionDialog(const QStringList& paths, QWidget* parent = nullptr);
    /// The open option that the controls give now.
    int chosenOpenOption() const;
    /// The encoding and line ends that the controls give now (see TextFormatControls).
    TextEncoding chosenEncoding() const;
    std::optional<Newline> chosenNewline() const;
    /// The batch choices (see BatchOptionControls): clear and empty for one file.
    bool chosenCheck() const;
    QString chosenBackupSuffix() const;

public slots:
    /// Refuses a backup suffix that is empty or names a folder.
    void accept() override;

private:
    OpenOptionControls* m_options;
    TextFormatControls* m_format;
    BatchOptionControls* m_batch = nullptr;
};

/// Shows the open option dialog for `paths` modally; the choice for `paths`, or nothing when it
/// was cancelled or closed.
std::optional<FileChoice> ChooseOpenOption(const QStringList& paths, QWidget* parent);

} // namespace quillon
