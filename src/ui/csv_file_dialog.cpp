#include "ui/csv_file_dialog.h"

#include "core/messages.h"
#include "ui/cp932_text.h"
#include "ui/dialog_start.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QTableWidget>
#include <QTreeView>
#include <QVBoxLayout>

#include <algorithm>
#include <iterator>

namespace quillon {

namespace {

// Enough bytes for the preview's lines in any ordinary file; a longer line is shown cut.
constexpr qint64 kPreviewBytes = 64 * 1024;

// The entries of the encoding box, in order; the first only when opening.
constexpr TextEncoding kEncodings[] = {TextEncoding::Auto, TextEncoding::Cp932, TextEncoding::Utf8,
                                       TextEncoding::Utf8Bom};
// Runs parallel to kEncodings: an entry added or moved in one must be added or moved in the other.
constexpr const char* kEncodingNames[] = {"自動判別", "Shift-JIS (CP932)", "UTF-8",
                                          "UTF-8 (BOM付き)"};

constexpr const char* kDefaultBackupSuffix = ".bak";

} // namespace

OpenOptionControls::OpenOptionControls(bool withHeader, QWidget* parent) : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    m_separatorGroup = new QGroupBox(QStringLiteral("CSV ﾌｨｰﾙﾄﾞ区切り文字"), this);
    m_separatorGroup->setObjectName(QStringLiteral("SepGB"));
    auto* choices = new QHBoxLayout(m_separatorGroup);
    m_comma = new QRadioButton(QStringLiteral("「，」 ｶﾝﾏ"), m_separatorGroup);
    m_comma->setObjectName(QStringLiteral("CommaRB"));
    m_tab = new QRadioButton(QStringLiteral("TAB"), m_separatorGroup);
    m_tab->setObjectName(QStringLiteral("TabRB"));
    m_none = new QRadioButton(QStringLiteral("なし"), m_separatorGroup);
    m_none->setObjectName(QStringLiteral("NoneRB"));
    for (QRadioButton* choice : {m_comma, m_tab, m_none})
        choices->addWidget(choice);
    m_comma->setChecked(true);
    row->addWidget(m_separatorGroup);
    m_formGroup = new QGroupBox(QStringLiteral("CSV の形式"), this);
    m_formGroup->setObjectName(QStringLiteral("CsvFormGB"));
    auto* forms = new QHBoxLayout(m_formGroup);
    m_standard = new QRadioButton(QStringLiteral("標準"), m_formGroup);
    m_standard->setObjectName(QStringLiteral("StandardRB"));
    m_blankSeparated = new QRadioButton(QStringLiteral("空白区切りあり"), m_formGroup);
    m_blankSeparated->setObjectName(QStringLiteral("BlankSeparatedRB"));
    forms->addWidget(m_standard);
    forms->addWidget(m_blankSeparated);
    // The comma rules the program has always had stay the default, for the files that rely on
    // them; the choice only means something for commas.
    m_blankSeparated->setChecked(true);
    connect(m_comma, &QRadioButton::toggled, m_formGroup, &QWidget::setEnabled);
    row->addWidget(m_formGroup);
    if (withHeader) {
        m_header = new QCheckBox(QStringLiteral("先頭行をﾍｯﾀﾞと認識する"), this);
        m_header->setObjectName(QStringLiteral("HeaderCB"));
        row->addWidget(m_header);
    }
    row->addStretch(1);
}

void OpenOptionControls::setOpenOption(int openOption) {
    const int separator = SeparatorOf(openOption);
    (separator == kSeparatorTab    ? m_tab
     : separator == kSeparatorLine ? m_none
                                   : m_comma)
        ->setChecked(true);
    (IsStandardCsv(openOption) ? m_standard : m_blankSeparated)->setChecked(true);
    if (m_header)
        m_header->setChecked(HasHeader(openOption));
}

int OpenOptionControls::chosenOpenOption() const {
    int option = m_comma->isChecked() ? 0 : m_tab->isChecked() ? 1 : 2;
    if (m_comma->isChecked() && m_standard->isChecked())
        option |= kStandardCsvFlag;
    if (m_header && m_header->isChecked())
        option += 4;
    return option;
}

TextFormatControls::TextFormatControls(bool opening, QWidget* parent) : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    auto* encodingLabel = new QLabel(QStringLiteral("文字ｺｰﾄﾞ:"), this);
    m_encoding = new QComboBox(this);
    m_encoding->setObjectName(QStringLiteral("EncodingCB"));
    // The item data holds the index into kEncodings, because the row differs between the modes:
    // when saving, Auto is left out and row 0 carries index 1, Cp932.
    for (std::size_t i = opening ? 0 : 1; i < std::size(kEncodings); ++i)
        m_encoding->addItem(QString::fromUtf8(kEncodingNames[i]), static_cast<int>(i));
    encodingLabel->setBuddy(m_encoding);
    row->addWidget(encodingLabel);
    row->addWidget(m_encoding);
    auto* newlineLabel = new QLabel(QStringLiteral("改行:"), this);
    m_newline = new QComboBox(this);
    m_newline->setObjectName(QStringLiteral("NewlineCB"));
    m_newline->addItem(QStringLiteral("自動"));
    m_newline->addItem(QStringLiteral("CR LF"));
    m_newline->addItem(QStringLiteral("LF"));
    newlineLabel->setBuddy(m_newline);
    row->addWidget(newlineLabel);
    row->addWidget(m_newline);
    // Connected only after both boxes are filled, since adding the first entry already changes the
    // current index and would emit changed().
    connect(m_encoding, &QComboBox::currentIndexChanged, this, &TextFormatControls::changed);
    connect(m_newline, &QComboBox::currentIndexChanged, this, &TextFormatControls::changed);
}

// Goes by the item data, not by the row, so it holds with and without the Auto entry.
TextEncoding TextFormatControls::chosenEncoding() const {
    return kEncodings[m_encoding->currentData().toInt()];
}

// Depends on the order in which the constructor adds the entries. Row 0, "自動", gives no value,
// which ReadChoice takes as a request to detect the line ends.
std::optional<Newline> TextFormatControls::chosenNewline() const {
    switch (m_newline->currentIndex()) {
    case 1:
        return Newline::CrLf;
    case 2:
        return Newline::Lf;
    default:
        return std::nullopt;
    }
}

void TextFormatControls::setFormat(TextEncoding encoding, Newline newline) {
    const auto at = std::find(std::begin(kEncodings), std::end(kEncodings), encoding);
    // findData gives -1 for an encoding the box does not offer, such as Auto when saving; the
    // current entry then stays.
    const int index = m_encoding->findData(static_cast<int>(at - std::begin(kEncodings)));
    if (index >= 0)
        m_encoding->setCurrentIndex(index);
    // A CR-ended file keeps its own line ends under "自動", which has no entry of its own.
    m_newline->setCurrentIndex(newline == Newline::Lf ? 2 : newline == Newline::CrLf ? 1 : 0);
}

CsvFileDialog::CsvFileDialog(FileDialogMode mode, bool multiple, QWidget* parent)
    : QFileDialog(parent) {
    setObjectName(QStringLiteral("OpenDlg"));
    // The toolkit's own dialog, so that the controls below can sit inside it.
    setOption(QFileDialog::DontUseNativeDialog);
    setWindowModality(Qt::ApplicationModal);
    // "*" is this platform's all-files pattern; "*.*" would hide names without an extension.
    setNameFilters({QStringLiteral("CSVﾌｧｲﾙ (*.csv)"), QStringLiteral("すべてのﾌｧｲﾙ (*)")});
    selectNameFilter(nameFilters().constFirst());
    setDefaultSuffix(QStringLiteral("csv"));
    if (mode == FileDialogMode::Open) {
        setAcceptMode(QFileDialog::AcceptOpen);
        setFileMode(multiple ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
    } else {
        setAcceptMode(QFileDialog::AcceptSave);
        setFileMode(QFileDialog::AnyFile);
    }

    auto* below = new QWidget(this);
    auto* column = new QVBoxLayout(below);
    column->setContentsMargins(0, 0, 0, 0);
    auto* row = new QHBoxLayout;
    column->addLayout(row);
    // Saving too: a save writes the header line when the box is ticked.
    m_options = new OpenOptionControls(true, below);
    row->addWidget(m_options);
    row->addStretch(1);
    // A row of its own, so that the dialog fits a screen of 1024 pixels at a scale of 1.5.
    auto* formatRow = new QHBoxLayout;
    column->addLayout(formatRow);
    m_format = new TextFormatControls(mode == FileDialogMode::Open, below);
    formatRow->addWidget(m_format);
    formatRow->addStretch(1);

    if (mode == FileDialogMode::Open) {
        m_preview = new QTableWidget(below);
        m_preview->setObjectName(QStringLiteral("PreviewGrid"));
        m_preview->setEditTriggers(QAbstractItemView::NoEditTriggers);
        // The batch's dialog gives its room to the list of files, which shows eight of them.
        m_preview->setMinimumHeight(multiple ? 40 : 140);
        m_preview->verticalHeader()->setDefaultSectionSize(20);
        // Beside the encoding and line-end boxes, in the room they leave: the dialog neither
        // widens nor grows for it.
        m_previewInfo = new QLabel(below);
        m_previewInfo->setObjectName(QStringLiteral("PreviewInfoLbl"));
        m_previewInfo->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        formatRow->insertWidget(1, m_previewInfo, 1);
        formatRow->setStretch(2, 0); // the row's end gives the label its room
        column->addWidget(m_preview);
        if (auto* typed = findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
            connect(typed, &QLineEdit::textChanged, this, &CsvFileDialog::previewTypedName);
        connect(this, &QFileDialog::currentChanged, this, [this](const QString& path) {
            m_previewPath = path;
            showPreview();
        });
        for (QRadioButton* choice : m_options->findChildren<QRadioButton*>())
            connect(choice, &QRadioButton::toggled, this, [this] { showPreview(); });
        for (QCheckBox* box : m_options->findChildren<QCheckBox*>())
            connect(box, &QCheckBox::toggled, this, [this] { showPreview(); });
        connect(m_format, &TextFormatControls::changed, this, [this] { showPreview(); });
        if (multiple) {
            setWindowTitle(QStringLiteral("ﾊﾞｯﾁ変換"));
            m_batch = new BatchOptionControls(below);
            column->addWidget(m_batch);
            showFileRows(kBatchFileRows);
        }
    }

    if (auto* grid = qobject_cast<QGridLayout*>(layout())) {
        // Room the dialog gains goes to the folder's files rather than to the preview.
        for (int r = 0; r < grid->rowCount(); ++r)
            grid->setRowStretch(r, r == 1 ? 1 : 0);
        grid->addWidget(below, grid->rowCount(), 0, 1, grid->columnCount());
    } else
        layout()->addWidget(below);
}

void CsvFileDialog::setOpenOption(int openOption) {
    m_options->setOpenOption(openOption);
}

int CsvFileDialog::chosenOpenOption() const {
    return m_options->chosenOpenOption();
}

TextEncoding CsvFileDialog::chosenEncoding() const {
    return m_format->chosenEncoding();
}

std::optional<Newline> CsvFileDialog::chosenNewline() const {
    return m_format->chosenNewline();
}

void CsvFileDialog::setFormat(TextEncoding encoding, Newline newline) {
    m_format->setFormat(encoding, newline);
}

BatchOptionControls::BatchOptionControls(QWidget* parent) : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    m_check = new QCheckBox(QStringLiteral("変換前に全ﾌｧｲﾙを検査する"), this);
    m_check->setObjectName(QStringLiteral("CheckCB"));
    m_check->setToolTip(QStringLiteral("すべてのﾌｧｲﾙを読み込んで変換できたときだけ、"
                                       "すべてのﾌｧｲﾙを置き換えます"));
    row->addWidget(m_check);
    m_backup = new QCheckBox(QStringLiteral("元のﾌｧｲﾙを残す (ﾊﾞｯｸｱｯﾌﾟ)"), this);
    m_backup->setObjectName(QStringLiteral("BackupCB"));
    row->addWidget(m_backup);
    m_backupSuffix = new QLineEdit(QString::fromLatin1(kDefaultBackupSuffix), this);
    m_backupSuffix->setObjectName(QStringLiteral("BackupSuffixEdit"));
    // The suffix makes a name beside the original, never a path into another folder.
    m_backupSuffix->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[^/]*")), this));
    m_backupSuffix->setEnabled(false);
    m_backupSuffix->setMaximumWidth(100);
    connect(m_backup, &QCheckBox::toggled, m_backupSuffix, &QLineEdit::setEnabled);
    row->addWidget(m_backupSuffix);
    row->addStretch(1);
}

bool BatchOptionControls::chosenCheck() const {
    return m_check->isChecked();
}

QString BatchOptionControls::chosenBackupSuffix() const {
    return m_backup->isChecked() ? m_backupSuffix->text() : QString();
}

bool BatchOptionControls::acceptable() {
    if (m_backup->isChecked() &&
        (m_backupSuffix->text().isEmpty() || m_backupSuffix->text().contains(QLatin1Char('/')))) {
        m_backupSuffix->setFocus();
        return false;
    }
    return true;
}

void CsvFileDialog::setStart(const QString& start) {
    StartDialogAt(*this, start);
}

void CsvFileDialog::showFileRows(int rows) {
    // The toolkit's dialog names its two views of the folder so.
    for (const char* name : {"listView", "treeView"}) {
        auto* view = findChild<QAbstractItemView*>(QString::fromLatin1(name));
        if (!view)
            continue;
        // The rows come once the folder has been read; a row holds a line of text or an icon.
        const int rowHeight =
            std::max({view->sizeHintForRow(0), view->fontMetrics().lineSpacing() + 6,
                      view->iconSize().height() + 6, 22});
        int header = 0;
        if (auto* tree = qobject_cast<QTreeView*>(view); tree && tree->header())
            header = tree->header()->sizeHint().height();
        view->setMinimumHeight(rows * rowHeight + header + 2 * view->frameWidth());
    }
}

bool CsvFileDialog::chosenCheck() const {
    return m_batch && m_batch->chosenCheck();
}

QString CsvFileDialog::chosenBackupSuffix() const {
    return m_batch ? m_batch->chosenBackupSuffix() : QString();
}

void CsvFileDialog::accept() {
    if (m_batch && !m_batch->acceptable())
        return;
    QFileDialog::accept();
}

namespace {

// The preview's lines split by `openOption` with the header flag cleared, so that the first line
// is split by the separator like every other: the captions then follow the separator.
struct PreviewSplit {
    TCsvList table;
    TextRead read;

    PreviewSplit(std::string_view bytes, int openOption, const ReadChoice& choice)
        : read(ReadTextBytes(bytes, openOption & ~kHeaderFlag, choice, table)) {}

    // The most fields of a line, the first one included.
    std::size_t columns() const {
        std::size_t most = 0;
        for (const Record& record : table.records())
            most = std::max(most, record.fieldCount());
        return most;
    }
    // True when a later line splits into more fields than the first.
    bool laterLinesWider() const {
        const auto& records = table.records();
        return !records.empty() &&
               std::any_of(records.begin() + 1, records.end(), [&](const Record& record) {
                   return record.fieldCount() > records.front().fieldCount();
               });
    }
};

} // namespace

QString EncodingName(TextEncoding encoding) {
    const auto at = std::find(std::begin(kEncodings), std::end(kEncodings), encoding);
    return QString::fromUtf8(kEncodingNames[at - std::begin(kEncodings)]);
}

QString NewlineName(Newline newline) {
    return newline == Newline::Lf   ? QStringLiteral("LF")
           : newline == Newline::Cr ? QStringLiteral("CR")
                                    : QStringLiteral("CR LF");
}

void CsvFileDialog::previewTypedName(const QString& text) {
    // Several quoted names preview nothing; one name is the file it names, typed or clicked.
    if (text.isEmpty() || text.startsWith(QLatin1Char('"')))
        return;
    const QString path = QDir(directory()).absoluteFilePath(QDir::fromNativeSeparators(text));
    if (path == m_previewPath || !QFileInfo(path).isFile())
        return;
    m_previewPath = path;
    showPreview();
}

void CsvFileDialog::showPreview() {
    m_preview->clear();
    m_preview->setRowCount(0);
    m_preview->setColumnCount(0);
    m_previewInfo->clear();
    if (m_previewPath.isEmpty() || !QFileInfo(m_previewPath).isFile())
        return;
    QFile file(m_previewPath);
    if (!file.open(QIODevice::ReadOnly))
        return;
    QByteArray head = file.read(kPreviewBytes);
    // A sample cut inside a line would end in half a character: keep whole lines only.
    if (!file.atEnd()) {
        const qsizetype last = std::max(head.lastIndexOf('\r'), head.lastIndexOf('\n'));
        if (last > 0)
            head.truncate(last + 1);
    }
    const std::string_view bytes(head.constData(), static_cast<std::size_t>(head.size()));
    const ReadChoice choice{chosenEncoding(), chosenNewline()};
    const int option = chosenOpenOption();
    const PreviewSplit split(bytes, option, choice);
    if (split.read.problem) {
        m_preview->setColumnCount(1);
        m_preview->setRowCount(1);
        m_preview->setHorizontalHeaderLabels({QString()});
        m_preview->setItem(0, 0,
                           new QTableWidgetItem(QString::fromStdString(FormatMessage(
                               split.read.problem.code, split.read.problem.argument))));
        return;
    }
    QStringList facts{
        QStringLiteral("読み取り: %1・%2")
            .arg(EncodingName(split.read.format.encoding), NewlineName(split.read.format.newline))};
    if (SeparatorOf(option) == kSeparatorComma && compareCsvForms(bytes, option, choice, facts)) {
        // Selecting the standard reading shows the preview again, read so.
        m_options->setOpenOption(option | kStandardCsvFlag);
        return;
    }
    // The read facts on one line, the comparison of the two readings on the next.
    QString text = facts.takeFirst();
    if (!facts.isEmpty())
        text += QLatin1Char('\n') + facts.join(QLatin1Char(' '));
    m_previewInfo->setText(text);
    m_previewInfo->setToolTip(m_previewInfo->text());
    fillPreview(split.table, HasHeader(option), split.read.format.foreign);
}

bool CsvFileDialog::compareCsvForms(std::string_view bytes, int option, const ReadChoice& choice,
                                    QStringList& facts) {
    const PreviewSplit standard(bytes, option | kStandardCsvFlag, choice);
    const PreviewSplit blankSeparated(bytes, option & ~kStandardCsvFlag, choice);
    if (standard.columns() != blankSeparated.columns())
        facts << QStringLiteral("列数: 標準 %1・空白区切りあり %2")
                     .arg(standard.columns())
                     .arg(blankSeparated.columns());
    // Blanks inside unquoted names push the later fields of a line to the right: the standard
    // reading is proposed once for the file, and the user may still choose otherwise.
    const bool proposed = m_proposedFor == m_previewPath;
    if (IsStandardCsv(option)) {
        if (proposed)
            facts << QStringLiteral("(標準を提案)");
        return false;
    }
    if (proposed || !blankSeparated.laterLinesWider() || standard.laterLinesWider())
        return false;
    m_proposedFor = m_previewPath;
    return true;
}

void CsvFileDialog::fillPreview(const TCsvList& table, bool header, const ForeignChars& foreign) {
    const auto& records = table.records();
    const std::size_t first = header && !records.empty() ? 1 : 0;
    const int rows = static_cast<int>(std::min<std::size_t>(records.size() - first, kPreviewLines));
    std::size_t columns = 0;
    for (const Record& record : records)
        columns = std::max(columns, record.fieldCount());
    m_preview->setColumnCount(static_cast<int>(columns));
    m_preview->setRowCount(rows);
    // The captions are the names the document will have: the first line's items by the same
    // reading rule as the records.
    const std::vector<std::string>& items = table.firstLineItems();
    QStringList names;
    for (std::size_t c = 0; c < columns; ++c)
        names << (first && c < items.size() ? DecodeText(items[c], foreign)
                                            : QString::number(c + 1));
    m_preview->setHorizontalHeaderLabels(names);
    for (int r = 0; r < rows; ++r) {
        const Record& record = records[first + static_cast<std::size_t>(r)];
        for (std::size_t f = 0; f < record.fieldCount(); ++f)
            m_preview->setItem(r, static_cast<int>(f),
                               new QTableWidgetItem(DecodeText(record.field(f), foreign)));
    }
}

namespace {

std::optional<FileChoice> runDialog(CsvFileDialog& dialog) {
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return FileChoice{dialog.selectedFiles(),  dialog.chosenOpenOption(),
                      dialog.chosenEncoding(), dialog.chosenNewline(),
                      dialog.chosenCheck(),    dialog.chosenBackupSuffix()};
}

} // namespace

std::optional<FileChoice> ChooseCsvFiles(FileDialogMode mode, bool multiple, const QString& start) {
    CsvFileDialog dialog(mode, multiple);
    dialog.setStart(start);
    return runDialog(dialog);
}

std::optional<FileChoice> ChooseCsvFiles(FileDialogMode mode, bool multiple,
                                         const TextFormat& format, int openOption,
                                         const QString& start) {
    CsvFileDialog dialog(mode, multiple);
    dialog.setFormat(format.encoding, format.newline);
    dialog.setOpenOption(openOption);
    dialog.setStart(start);
    return runDialog(dialog);
}

OpenOptionDialog::OpenOptionDialog(const QStringList& paths, QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("OpenOptionDlg"));
    setWindowTitle(paths.size() == 1 ? QStringLiteral("開く") : QStringLiteral("ﾊﾞｯﾁ変換"));
    setWindowModality(Qt::ApplicationModal);
    auto* column = new QVBoxLayout(this);
    // The first few files by name, so a long drop keeps the dialog small.
    constexpr qsizetype kNamed = 5;
    QStringList lines;
    for (qsizetype i = 0; i < std::min(paths.size(), kNamed); ++i)
        lines << QDir::toNativeSeparators(paths[i]);
    if (paths.size() > kNamed)
        lines << QStringLiteral("ほか %1 個のﾌｧｲﾙ").arg(paths.size() - kNamed);
    const QString names = lines.join(QLatin1Char('\n'));
    auto* files = new QLabel(names, this);
    files->setObjectName(QStringLiteral("FilesLbl"));
    files->setTextInteractionFlags(Qt::TextSelectableByMouse);
    column->addWidget(files);
    m_options = new OpenOptionControls(true, this);
    column->addWidget(m_options);
    m_format = new TextFormatControls(true, this);
    column->addWidget(m_format);
    // Several files are converted in place, as the batch dialog converts them.
    if (paths.size() > 1) {
        m_batch = new BatchOptionControls(this);
        column->addWidget(m_batch);
    }
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    column->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    buttons->button(QDialogButtonBox::Ok)->setDefault(true);
}

int OpenOptionDialog::chosenOpenOption() const {
    return m_options->chosenOpenOption();
}

TextEncoding OpenOptionDialog::chosenEncoding() const {
    return m_format->chosenEncoding();
}

std::optional<Newline> OpenOptionDialog::chosenNewline() const {
    return m_format->chosenNewline();
}

bool OpenOptionDialog::chosenCheck() const {
    return m_batch && m_batch->chosenCheck();
}

QString OpenOptionDialog::chosenBackupSuffix() const {
    return m_batch ? m_batch->chosenBackupSuffix() : QString();
}

void OpenOptionDialog::accept() {
    if (m_batch && !m_batch->acceptable())
        return;
    QDialog::accept();
}

std::optional<FileChoice> ChooseOpenOption(const QStringList& paths, QWidget* parent) {
    OpenOptionDialog dialog(paths, parent);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return FileChoice{paths,
                      dialog.chosenOpenOption(),
                      dialog.chosenEncoding(),
                      dialog.chosenNewline(),
                      dialog.chosenCheck(),
                      dialog.chosenBackupSuffix()};
}

} // namespace quillon
