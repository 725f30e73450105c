#include "ui/record_status_bar.h"

#include "core/csv_list.h"
#include "ui/csv_file_dialog.h"
#include "ui/my_list_view.h"
#include "ui/record_table_model.h"

#include <QLabel>
#include <QLocale>

#include <algorithm>

namespace quillon {

namespace {

QLabel* makeLabel(QWidget* parent, const char* name) {
    auto* label = new QLabel(parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setContentsMargins(4, 0, 4, 0);
    return label;
}

// Prefetching a few records ahead keeps the walk over a sorted table from waiting on every one.
std::size_t largestFieldCount(const TCsvList& table) {
    constexpr std::size_t kAhead = 8;
    const auto& records = table.records();
    std::size_t largest = 0;
    for (std::size_t r = 0; r < records.size(); ++r) {
        if (r + kAhead < records.size())
            records[r + kAhead].prefetch();
        largest = std::max(largest, records[r].fieldCount());
    }
    return largest;
}

} // namespace

QString GroupedNumber(qint64 number) {
    // Japanese digits are grouped by commas; the locale of the test machine must not matter.
    return QLocale(QLocale::Japanese, QLocale::Japan).toString(number);
}

QString OpenOptionText(int openOption) {
    const int separator = SeparatorOf(openOption);
    const QString name = separator == kSeparatorComma
                             ? (IsStandardCsv(openOption) ? QStringLiteral("ｶﾝﾏ(標準)")
                                                          : QStringLiteral("ｶﾝﾏ(空白区切りあり)"))
                         : separator == kSeparatorTab ? QStringLiteral("TAB")
                                                      : QStringLiteral("なし");
    return name +
           (HasHeader(openOption) ? QStringLiteral("・ﾍｯﾀﾞあり") : QStringLiteral("・ﾍｯﾀﾞなし"));
}

QString TextFormatText(TextEncoding encoding, Newline newline) {
    // Shorter than the dialogs' names: the main window is narrow at its first start.
    const QString name = encoding == TextEncoding::Utf8      ? QStringLiteral("UTF-8")
                         : encoding == TextEncoding::Utf8Bom ? QStringLiteral("UTF-8 BOM")
                                                             : QStringLiteral("Shift-JIS");
    return name + QStringLiteral("・") + NewlineName(newline);
}

RecordStatusBar::RecordStatusBar(const TMyListView* view, std::function<DocumentState()> state,
                                 QWidget* parent)
    : QStatusBar(parent), m_view(view), m_state(std::move(state)) {
    setObjectName(QStringLiteral("StatusBar"));
    setSizeGripEnabled(true);
    m_step = makeLabel(this, "StepProgressLbl");
    m_records = makeLabel(this, "RecordCountLbl");
    m_fields = makeLabel(this, "FieldCountLbl");
    m_encoding = makeLabel(this, "EncodingLbl");
    m_option = makeLabel(this, "OpenOptionLbl");
    m_modified = makeLabel(this, "ModifiedLbl");
    // A step's comment may be long: its progress takes the room left beside the document's facts
    // and is cut there, rather than widening the main window under the editor at every step.
    m_step->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    // So do the encoding and line ends, which get the room the other facts leave and never widen
    // the window either; the tooltip tells them when that room is short.
    m_encoding->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_encoding->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    addWidget(m_step, 1);
    addWidget(m_encoding, 1);
    for (QLabel* label : {m_records, m_fields, m_option, m_modified})
        addPermanentWidget(label);
    m_step->hide();
    connect(view, &TMyListView::recordsChanged, this, &RecordStatusBar::refresh);
    refresh();
}

void RecordStatusBar::refresh() {
    const TCsvList* table = m_view->recordModel()->table();
    const DocumentState state = m_state ? m_state() : DocumentState{};
    if (table) {
        m_records->setText(
            QStringLiteral("%1 件").arg(GroupedNumber(static_cast<qint64>(table->count()))));
        m_fields->setText(QStringLiteral("最大 %1 ﾌｨｰﾙﾄﾞ").arg(largestFieldCount(*table)));
        m_encoding->setText(TextFormatText(state.encoding, state.newline));
        m_encoding->setToolTip(m_encoding->text());
        m_option->setText(OpenOptionText(state.openOption));
    } else {
        m_records->clear();
        m_fields->clear();
        m_encoding->clear();
        m_option->clear();
    }
    m_modified->setText(state.modified ? QStringLiteral("編集済み") : QString());
    for (QLabel* label : {m_records, m_fields, m_option, m_modified})
        label->setVisible(!label->text().isEmpty());
    // A step's progress takes the encoding's room while it shows.
    m_encoding->setVisible(!m_encoding->text().isEmpty() && m_step->isHidden());
}

void RecordStatusBar::showStepProgress(const QString& stepName, qint64 done, qint64 total) {
    m_step->setText(
        QStringLiteral("%1: %2 / %3 件").arg(stepName, GroupedNumber(done), GroupedNumber(total)));
    m_encoding->hide();
    m_step->show();
}

void RecordStatusBar::clearStepProgress() {
    m_step->clear();
    m_step->hide();
    m_encoding->setVisible(!m_encoding->text().isEmpty());
}

} // namespace quillon
