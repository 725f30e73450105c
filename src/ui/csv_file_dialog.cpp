#include "ui/csv_file_dialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <algorithm>

namespace quillon {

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
    if (withHeader) {
        m_header = new QCheckBox(QStringLiteral("先頭行をﾍｯﾀﾞと認識する"), this);
        m_header->setObjectName(QStringLiteral("HeaderCB"));
        row->addWidget(m_header);
    }
    row->addStretch(1);
}

int OpenOptionControls::chosenOpenOption() const {
    int option = m_comma->isChecked() ? 0 : m_tab->isChecked() ? 1 : 2;
    if (m_header && m_header->isChecked())
        option += 4;
    return option;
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

    m_options = new OpenOptionControls(mode == FileDialogMode::Open, this);
    if (auto* grid = qobject_cast<QGridLayout*>(layout()))
        grid->addWidget(m_options, grid->rowCount(), 0, 1, grid->columnCount());
    else
        layout()->addWidget(m_options);
}

int CsvFileDialog::chosenOpenOption() const {
    return m_options->chosenOpenOption();
}

std::optional<FileChoice> ChooseCsvFiles(FileDialogMode mode, bool multiple) {
    CsvFileDialog dialog(mode, multiple);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return FileChoice{dialog.selectedFiles(), dialog.chosenOpenOption()};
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
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    column->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    buttons->button(QDialogButtonBox::Ok)->setDefault(true);
}

int OpenOptionDialog::chosenOpenOption() const {
    return m_options->chosenOpenOption();
}

std::optional<int> ChooseOpenOption(const QStringList& paths, QWidget* parent) {
    OpenOptionDialog dialog(paths, parent);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.chosenOpenOption();
}

} // namespace quillon
