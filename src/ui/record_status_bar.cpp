#include "ui/record_status_bar.h"

#include "core/csv_list.h"
#include "ui/csv_file_dialog.h"
#include "ui/fact_label.h"
#include "ui/my_list_view.h"
#include "ui/record_table_model.h"

#include <QEvent>
#include <QLocale>

#include <algorithm>
#include <system_error>
#include <thread>
#include <vector>

namespace quillon {

namespace {

FactLabel* makeLabel(QWidget* parent, const char* name) {
    auto* label = new FactLabel(parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setContentsMargins(4, 0, 4, 0);
    return label;
}

// The most fields of the records [begin, end). Prefetching a few records ahead keeps the walk
// over a sorted table from waiting on every one.
std::size_t largestFieldCount(const std::vector<Record>& records, std::size_t begin,
                              std::size_t end) {
    constexpr std::size_t kAhead = 8;
    std::size_t largest = 0;
    for (std::size_t r = begin; r < end; ++r) {
        if (r + kAhead < end)
            records[r + kAhead].prefetch();
        largest = std::max(largest, records[r].fieldCount());
    }
    return largest;
}

// The walk waits on memory, one record at a time; the window refreshes its facts after every
// step, so a large table is walked by a few threads at once.
std::size_t largestFieldCount(const TCsvList& table) {
    constexpr std::size_t kPerThread = std::size_t{1} << 18;
    const std::vector<Record>& records = table.records();
    const std::size_t threads = std::min<std::size_t>(
        {8, std::max(1u, std::thread::hardware_concurrency()), records.size() / kPerThread});
    if (threads < 2)
        return largestFieldCount(records, 0, records.size());
    std::vector<std::size_t> largest(threads, 0);
    std::vector<std::thread> walkers;
    auto begin = [&](std::size_t part) { return records.size() * part / threads; };
    for (std::size_t part = 1; part < threads; ++part) {
        auto walk = [&, part] {
            largest[part] = largestFieldCount(records, begin(part), begin(part + 1));
        };
        try {
            walkers.emplace_back(walk);
        } catch (const std::system_error&) {
            walk(); // no thread to be had: this one walks the part
        }
    }
    largest[0] = largestFieldCount(records, 0, begin(1));
    for (std::thread& walker : walkers)
        walker.join();
    return *std::max_element(largest.begin(), largest.end());
}

QString headerWords(int openOption) {
    return HasHeader(openOption) ? QStringLiteral("・ﾍｯﾀﾞあり") : QStringLiteral("・ﾍｯﾀﾞなし");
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
    return name + headerWords(openOption);
}

QString OpenOptionShortText(int openOption) {
    const int separator = SeparatorOf(openOption);
    const QString name = separator == kSeparatorComma ? QStringLiteral("ｶﾝﾏ")
                         : separator == kSeparatorTab ? QStringLiteral("TAB")
                                                      : QStringLiteral("なし");
    return name + headerWords(openOption);
}

QString TextFormatText(TextEncoding encoding, Newline newline) {
    // Shorter than the dialogs' names: the main window is narrow at its first start.
    const QString name = encoding == TextEncoding::Utf8      ? QStringLiteral("UTF-8")
                         : encoding == TextEncoding::Utf8Bom ? QStringLiteral("UTF-8 BOM")
                                                             : QStringLiteral("Shift-JIS");
    return name + QStringLiteral("・") + NewlineName(newline);
}

QString TextFormatShortText(TextEncoding encoding, Newline newline) {
    const QString name = encoding == TextEncoding::Utf8      ? QStringLiteral("UTF-8")
                         : encoding == TextEncoding::Utf8Bom ? QStringLiteral("UTF-8 BOM")
                                                             : QStringLiteral("SJIS");
    return name + QStringLiteral("・") + NewlineName(newline).remove(QLatin1Char(' '));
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
    // and its name is cut there, rather than widening the main window under the editor at every
    // step.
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
        const std::size_t largest = m_hint ? *m_hint : largestFieldCount(*table);
        m_largest = largest;
        m_fields->setForms(QStringLiteral("最大 %1 ﾌｨｰﾙﾄﾞ").arg(largest),
                           {QStringLiteral("%1 ﾌｨｰﾙﾄﾞ").arg(largest)});
        m_encoding->setForms(TextFormatText(state.encoding, state.newline),
                             {TextFormatShortText(state.encoding, state.newline)});
        m_option->setForms(OpenOptionText(state.openOption),
                           {OpenOptionShortText(state.openOption)});
    } else {
        m_largest.reset();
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
    const QString counts =
        QStringLiteral(": %1 / %2 件").arg(GroupedNumber(done), GroupedNumber(total));
    m_step->setForms(stepName + counts, {}, counts);
    m_encoding->hide();
    m_step->show();
}

void RecordStatusBar::clearStepProgress() {
    m_step->clear();
    m_step->hide();
    m_encoding->setVisible(!m_encoding->text().isEmpty());
}

bool RecordStatusBar::event(QEvent* event) {
    const bool handled = QStatusBar::event(event);
    // The bar's layout has placed the labels by now: their widths add up to the room there is.
    if (event->type() == QEvent::LayoutRequest || event->type() == QEvent::Resize)
        fitFacts();
    return handled;
}

void RecordStatusBar::fitFacts() {
    if (!isVisible())
        return;
    std::vector<FactLabel*> shown;
    std::vector<const FactLabel*> measured;
    int room = 0;
    // In the order in which they give up their longer wording: the open option's kind of comma
    // file and the spelled-out encoding say the least for their width.
    for (FactLabel* label : {m_option, m_encoding, m_fields, m_records, m_modified, m_step})
        if (!label->isHidden()) {
            shown.push_back(label);
            measured.push_back(label);
            room += label->width();
        }
    const std::vector<int> forms = FitForms(measured, room);
    for (std::size_t i = 0; i < shown.size(); ++i)
        shown[i]->setForm(forms[i]);
}

} // namespace quillon
