#include "ui/csv_file_dialog.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QRadioButton>

namespace quillon {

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

    auto* extras = new QWidget(this);
    auto* row = new QHBoxLayout(extras);
    row->setContentsMargins(0, 0, 0, 0);
    m_separatorGroup = new QGroupBox(QStringLiteral("CSV ﾌｨｰﾙﾄﾞ区切り文字"), extras);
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
    if (mode == FileDialogMode::Open) {
        m_header = new QCheckBox(QStringLiteral("先頭行をﾍｯﾀﾞと認識する"), extras);
        m_header->setObjectName(QStringLiteral("HeaderCB"));
        row->addWidget(m_header);
    }
    row->addStretch(1);

    if (auto* grid = qobject_cast<QGridLayout*>(layout()))
        grid->addWidget(extras, grid->rowCount(), 0, 1, grid->columnCount());
    else
        layout()->addWidget(extras);
}

int CsvFileDialog::chosenOpenOption() const {
    int option = m_comma->isChecked() ? 0 : m_tab->isChecked() ? 1 : 2;
    if (m_header && m_header->isChecked())
        option += 4;
    return option;
}

std::optional<FileChoice> ChooseCsvFiles(FileDialogMode mode, bool multiple) {
    CsvFileDialog dialog(mode, multiple);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return FileChoice{dialog.selectedFiles(), dialog.chosenOpenOption()};
}

} // namespace quillon
