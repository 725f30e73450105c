/*
 * Finds records whose chosen fields look alike, lists them in groups, and merges the differing
 * values of one field into a single one. A search runs on a worker thread that reads the table and
 * touches no widget; its groups come back through the event loop to the window's thread, which
 * joins the worker before it takes them over. Meanwhile the two threads share the watch object,
 * for progress and for cancelling. Choosing a group refills the grid and the values to keep. A
 * merge turns those values into a replacement list and a step of the definition, then runs that
 * step.
 */
#include "ui/candidates_window.h"

#include "core/csv_list.h"
#include "core/data_paths.h"
#include "core/messages.h"
#include "document/value_merge.h"
#include "processing/conversion_table.h"
#include "processing/field_list.h"
#include "processing/thread_pool.h"
#include "ui/app_setup.h"
#include "ui/cp932_text.h"
#include "ui/io_error_box.h"
#include "ui/main_window.h"
#include "ui/user_prompts.h"
#include "ui/window_runner.h"

#include <QAbstractTextDocumentLayout>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFontMetrics>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QSplitter>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QTextDocument>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <charconv>
#include <map>

namespace quillon {

namespace {

// Draws a cell from its marked HTML, so that the differing characters stand out in the grid.
class MarkedTextDelegate final : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // Works in two layers: the style draws the cell without its text, then a text document built
    // from the cell's HTML is drawn over it.
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        QStyleOptionViewItem plain = option;
        initStyleOption(&plain, index);
        // With the text left in, the style would draw it under the marked text.
        plain.text.clear();
        plain.widget->style()->drawControl(QStyle::CE_ItemViewItem, &plain, painter, plain.widget);
        QTextDocument text;
        text.setDefaultFont(option.font);
        text.setDocumentMargin(2);
        text.setHtml(index.data(kMarkedTextRole).toString());
        // The painter is shared with the other cells, so the shift and the clip set below have to
        // be undone by the restore at the end.
        painter->save();
        // Centred in the row as the main grid's text is, whatever the row's height.
        const int top = (option.rect.height() - static_cast<int>(text.size().height())) / 2;
        painter->translate(option.rect.topLeft() + QPoint(0, top));
        // The clip is given in the shifted coordinates, hence -top. With a row of 20 pixels and a
        // text of 24, top is -2, and a clip starting at 2 lies exactly on the cell's upper edge.
        painter->setClipRect(QRect(QPoint(0, -top), option.rect.size()));
        QAbstractTextDocumentLayout::PaintContext context;
        context.palette = option.palette;
        // This colours the text that has no colour of its own; the marked characters keep the one
        // their HTML gives them.
        if (option.state & QStyle::State_Selected)
            context.palette.setColor(QPalette::Text, option.palette.highlightedText().color());
        text.documentLayout()->draw(painter, context);
        painter->restore();
    }
};

// The characters of `text` that belong to a longest common subsequence with `reference`: the
// rest are what differs. Long values are compared only up to a length that keeps the table small.
std::vector<bool> commonWith(const QList<uint>& text, const QList<uint>& reference) {
    constexpr qsizetype kLongest = 512;
    const qsizetype n = std::min(text.size(), kLongest);
    const qsizetype m = std::min(reference.size(), kLongest);
    // length[a][b] is the length of the longest common subsequence of text from a on and reference
    // from b on. The extra row and column stay 0 and stand for an empty rest, so the loops can
    // read a + 1 and b + 1 without a test. At the limit the table has 513 by 513 entries.
    std::vector<std::vector<int>> length(static_cast<std::size_t>(n + 1),
                                         std::vector<int>(static_cast<std::size_t>(m + 1), 0));
    // Runs from the ends to the front, because each entry is worked out from those after it.
    for (qsizetype i = n - 1; i >= 0; --i)
        for (qsizetype j = m - 1; j >= 0; --j) {
            const auto a = static_cast<std::size_t>(i);
            const auto b = static_cast<std::size_t>(j);
            length[a][b] = text[i] == reference[j] ? length[a + 1][b + 1] + 1
                                                   : std::max(length[a + 1][b], length[a][b + 1]);
        }
    std::vector<bool> common(static_cast<std::size_t>(text.size()), text.size() <= kLongest);
    // Walks the table from the front. For 髙橋 against 高橋 the first characters differ and
    // length[1][0] and length[0][1] are both 1, so 髙 is set as differing; then length[2][0] is 0
    // and length[1][1] is 1, so 高 is passed over in the reference, and 橋 meets 橋.
    for (qsizetype i = 0, j = 0; i < n && j < m;) {
        const auto a = static_cast<std::size_t>(i);
        const auto b = static_cast<std::size_t>(j);
        if (text[i] == reference[j]) {
            common[a] = true;
            ++i;
            ++j;
        } else if (length[a + 1][b] >= length[a][b + 1]) {
            common[a] = false;
            ++i;
        } else {
            ++j;
        }
    }
    return common;
}

// `text` as HTML, the characters that `reference` lacks marked.
QString markedHtml(const QString& text, const QString& reference) {
    // Taken as whole code points, so that a character outside the basic plane is one entry and is
    // never split by a tag.
    const QList<uint> chars = text.toUcs4();
    const std::vector<bool> common = commonWith(chars, reference.toUcs4());
    QString html;
    bool marking = false;
    for (qsizetype i = 0; i < chars.size(); ++i) {
        const bool mark = !common[static_cast<std::size_t>(i)];
        // A tag is written only where the marking changes, so a run of differing characters shares
        // one pair of tags.
        if (mark != marking)
            html += mark ? QStringLiteral("<b style=\"color:#c00000\">") : QStringLiteral("</b>");
        marking = mark;
        const char32_t c = chars[i];
        // Escaped one by one, so that < or & in a record shows as itself and is not read as
        // markup.
        html += QString::fromUcs4(&c, 1).toHtmlEscaped();
    }
    if (marking)
        html += QStringLiteral("</b>");
    // Without white-space:pre, HTML would fold several blanks into one, and values differing just
    // in their blanks would look alike.
    return QStringLiteral("<span style=\"white-space:pre\">") + html + QStringLiteral("</span>");
}

// The field numbers of `text` in the order written (blanks or commas between them), 0-based.
std::vector<std::size_t> fieldsInOrder(std::string_view text) {
    // Numbers are read wherever they start, and whatever else stands in the text is stepped over.
    // "5,2 5" gives 4 and 1: the second 5 is a repeat and is dropped. A text without a number
    // gives an empty list, which FindBtnClick takes as a sign to use the parsed marks.
    std::vector<std::size_t> fields;
    for (std::size_t i = 0; i < text.size();) {
        std::size_t number = 0;
        const auto [end, error] =
            std::from_chars(text.data() + i, text.data() + text.size(), number);
        if (error == std::errc() && number > 0) {
            if (std::find(fields.begin(), fields.end(), number - 1) == fields.end())
                fields.push_back(number - 1);
            i = static_cast<std::size_t>(end - text.data());
        } else {
            ++i;
        }
    }
    return fields;
}

// `widget` with its control name.
template <class Widget> Widget* named(Widget* widget, const char* name) {
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

// The plain text is what the view measures for the column width; the HTML is what
// MarkedTextDelegate draws. `html` is parsed as markup, so a value from a record has to come
// through markedHtml, while plain digits can be passed as they are.
QTableWidgetItem* cell(const QString& text, const QString& html) {
    auto* item = new QTableWidgetItem(text);
    item->setData(kMarkedTextRole, html);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    return item;
}

} // namespace

// Without a `parent` the dialog belongs to `window`. The table, the definition and the prompts are
// reached through `window` on each use, so it has to stay alive as long as the dialog is used.
CandidatesWindow::CandidatesWindow(TFVReg& window, QWidget* parent)
    : QDialog(parent ? parent : &window), m_window(window) {
    setObjectName(QStringLiteral("CandidatesWindow"));
    setWindowTitle(QStringLiteral("重複候補"));
    buildControls();
    resize(760, 480);
}

// Destroying a thread that has not been joined ends the program. The cancel request goes first, so
// that the join need not wait for the whole search. A result still queued for this dialog is
// dropped by Qt together with its receiver.
CandidatesWindow::~CandidatesWindow() {
    StopBtnClick();
    stopWorker();
}

// The signals are connected last, so that filling the controls with their first values calls no
// handler.
void CandidatesWindow::buildControls() {
    buildSearchControls();
    buildResultViews();
    QPushButton* closeBtn = buildMergeControls();
    layOutControls(closeBtn);
    connectControls(closeBtn);
}

void CandidatesWindow::buildSearchControls() {
    FieldsEdit = named(new QLineEdit(QStringLiteral("1"), this), "FieldsEdit");
    FieldsEdit->setToolTip(
        QStringLiteral("人を見分けるﾌｨｰﾙﾄﾞ (例: 2,5)。近傍では最初のﾌｨｰﾙﾄﾞを比べ、"
                       "残りは一致するものだけを比べます (最初のﾌｨｰﾙﾄﾞが空のﾚｺｰﾄﾞは比べません)"));
    MethodCombo = named(new QComboBox(this), "MethodCombo");
    // The order of these entries is part of the code: FindBtnClick casts the index to
    // CandidateMethod, and index 2 is the one that enables the threshold.
    MethodCombo->addItems(
        {QStringLiteral("ﾌｨﾝｶﾞｰﾌﾟﾘﾝﾄ"), QStringLiteral("2文字の組"), QStringLiteral("近傍")});
    ThresholdSpin = named(new QDoubleSpinBox(this), "ThresholdSpin");
    ThresholdSpin->setRange(0.0, 1.0);
    ThresholdSpin->setSingleStep(0.05);
    ThresholdSpin->setDecimals(2);
    ThresholdSpin->setValue(0.8);
    ThresholdSpin->setEnabled(false);
    FindBtn = named(new QPushButton(QStringLiteral("検索"), this), "FindBtn");
    StopBtn = named(new QPushButton(QStringLiteral("中止"), this), "StopBtn");
    StopBtn->setEnabled(false);
    FindGauge = named(new QProgressBar(this), "FindGauge");
    FindGauge->setRange(0, 100);
    FindGauge->setValue(0);
    StatusLbl = named(new QLabel(this), "StatusLbl");
}

void CandidatesWindow::buildResultViews() {
    GroupList = named(new QListWidget(this), "GroupList");
    RecordGrid = named(new QTableWidget(this), "RecordGrid");
    // The grid does not take ownership of a delegate; the parent passed here is what deletes it.
    RecordGrid->setItemDelegate(new MarkedTextDelegate(RecordGrid));
    RecordGrid->verticalHeader()->hide();
    // Rows as high as a line of text, as in the main grid, rather than the style's taller rows.
    RecordGrid->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    RecordGrid->verticalHeader()->setMinimumSectionSize(0);
    RecordGrid->verticalHeader()->setDefaultSectionSize(QFontMetrics(RecordGrid->font()).height() +
                                                        4);
    RecordGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    RecordGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
}

QPushButton* CandidatesWindow::buildMergeControls() {
    MergeFieldCombo = named(new QComboBox(this), "MergeFieldCombo");
    KeepCombo = named(new QComboBox(this), "KeepCombo");
    // Editable, so that a value no record of the group holds can be typed in. With NoInsert, Enter
    // does not add the typed text to the list, where it would have no bytes as item data and
    // MergeBtnClick would keep an empty value.
    KeepCombo->setEditable(true);
    KeepCombo->setInsertPolicy(QComboBox::NoInsert);
    KeepCombo->setMinimumContentsLength(16);
    ListEdit = named(new QLineEdit(this), "ListEdit");
    MergeBtn = named(new QPushButton(QStringLiteral("統合"), this), "MergeBtn");
    MergeBtn->setEnabled(false);
    MergeBtn->setToolTip(
        QStringLiteral("選んだ値を置換ﾘｽﾄに書き、値の置換の処理として定義に加えて実行します"));
    // Made last, so that Tab reaches it last, as it stands.
    return named(new QPushButton(QStringLiteral("閉じる"), this), "CloseBtn");
}

void CandidatesWindow::layOutControls(QPushButton* closeBtn) {
    auto* search = new QHBoxLayout;
    search->addWidget(new QLabel(QStringLiteral("ﾌｨｰﾙﾄﾞ"), this));
    search->addWidget(FieldsEdit, 1);
    search->addWidget(new QLabel(QStringLiteral("方法"), this));
    search->addWidget(MethodCombo);
    search->addWidget(new QLabel(QStringLiteral("しきい値"), this));
    search->addWidget(ThresholdSpin);
    search->addWidget(FindBtn);
    auto* progress = new QHBoxLayout;
    progress->addWidget(FindGauge, 1);
    progress->addWidget(StopBtn);
    progress->addWidget(StatusLbl, 1);

    auto* splitter = new QSplitter(this);
    splitter->addWidget(GroupList);
    splitter->addWidget(RecordGrid);
    splitter->setStretchFactor(1, 3);

    auto* merge = new QHBoxLayout;
    merge->addWidget(new QLabel(QStringLiteral("統合するﾌｨｰﾙﾄﾞ"), this));
    merge->addWidget(MergeFieldCombo);
    merge->addWidget(new QLabel(QStringLiteral("残す値"), this));
    merge->addWidget(KeepCombo, 1);
    merge->addWidget(new QLabel(QStringLiteral("置換ﾘｽﾄ"), this));
    merge->addWidget(ListEdit);
    merge->addWidget(MergeBtn);
    merge->addWidget(closeBtn);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(search);
    layout->addLayout(progress);
    layout->addWidget(splitter, 1);
    layout->addLayout(merge);
}

void CandidatesWindow::connectControls(QPushButton* closeBtn) {
    // The gauge is polled ten times a second, since the worker may not touch a widget and only
    // counts in the watch.
    m_gaugeTimer = new QTimer(this);
    m_gaugeTimer->setInterval(100);
    connect(m_gaugeTimer, &QTimer::timeout, this, [this] {
        // There is no watch once a search has finished, and an empty table gives a total of 0,
        // which must not be divided by. With 500 records the total is 1000, so a count of 250
        // shows as 25.
        if (m_watch && m_searchTotal > 0)
            FindGauge->setValue(static_cast<int>(
                std::min<std::size_t>(100, m_watch->done.load() * 100 / m_searchTotal)));
    });
    // The value is passed to the search whichever method is chosen; this only decides whether it
    // can be changed.
    connect(MethodCombo, &QComboBox::currentIndexChanged, this,
            [this](int index) { ThresholdSpin->setEnabled(index == 2); });
    connect(FindBtn, &QPushButton::clicked, this, &CandidatesWindow::FindBtnClick);
    connect(StopBtn, &QPushButton::clicked, this, &CandidatesWindow::StopBtnClick);
    connect(MergeBtn, &QPushButton::clicked, this, &CandidatesWindow::MergeBtnClick);
    connect(closeBtn, &QPushButton::clicked, this, &CandidatesWindow::reject);
    connect(GroupList, &QListWidget::currentRowChanged, this, [this] { showGroup(); });
    connect(MergeFieldCombo, &QComboBox::currentIndexChanged, this, [this] {
        suggestListName();
        fillKeepValues();
    });
}

// Everything that can be refused is checked before the old groups are cleared, so a wrong field
// list or an unreadable table file leaves the last result on the screen.
void CandidatesWindow::FindBtnClick() {
    const TCsvList* table = m_window.table();
    if (searching() || !table)
        return;
    const std::string fieldText = EncodeText(FieldsEdit->text());
    FieldMarks marks;
    if (const int code = ParseFieldList(fieldText, table->columnCount(), marks); code != kOk) {
        m_window.prompts().showError(code, {});
        return;
    }
    // Without the table 髙 and 高 would not meet, and the groups would quietly miss people.
    auto variants = std::make_unique<DoubleByteTable>();
    if (!LoadItaiji(FindDataFile(ProgramDataFolders(), kTableFileName).path, *variants)) {
        m_window.prompts().showError(kErrVariantTable, {});
        return;
    }
    m_folding = std::make_unique<KeyFolding>(variants.get());

    CandidateOptions options;
    // The marks tell which fields are meant but not in what order, so the text is read a second
    // time: "5,2" puts field 5 first. When the text holds no number, the marked fields are taken
    // in the table's order.
    options.fields = fieldsInOrder(fieldText);
    if (options.fields.empty()) // "All"
        for (std::size_t f = 0; f < marks.size(); ++f)
            if (marks[f])
                options.fields.push_back(f);
    options.method = static_cast<CandidateMethod>(MethodCombo->currentIndex());
    options.threshold = ThresholdSpin->value();
    // Kept as the fields these groups were found with: the list, the grid and the field box go by
    // this copy, so typing in FieldsEdit afterwards does not change them.
    m_options = options;
    m_groups.clear();
    m_merged.clear();
    showGroups();
    m_watch = std::make_unique<CandidateWatch>();
    m_searchTotal = 2 * table->count();
    setSearching(true);
    // The dialog is modal, so nothing changes the records while the search reads them.
    m_worker = std::thread([this, table, options] {
        // Both results live on the worker until they are handed over. When memory runs out,
        // `found` is still empty and `failed` is set.
        std::vector<CandidateGroup> found;
        bool failed = false;
        // An exception that left the thread's function would end the program, so running out of
        // memory is carried to the window's thread as a flag.
        try {
            ThreadPool pool(UsableProcessors());
            found = FindCandidates(table->records(), options, *m_folding, &pool, m_watch.get());
        } catch (const std::bad_alloc&) {
            failed = true;
        }
        // Queued, so that the rest runs in the window's thread, where widgets may be used and the
        // worker can be joined; a thread cannot join itself. The groups are moved along, not
        // copied.
        QMetaObject::invokeMethod(
            this,
            [this, found = std::move(found), failed]() mutable {
                // Joined before searchFinished drops the watch the worker was given. Posting this
                // call is the last thing the worker does, so the wait is short.
                stopWorker();
                if (failed)
                    m_window.prompts().showError(kErrOutOfMemory, {});
                searchFinished(std::move(found));
            },
            Qt::QueuedConnection);
    });
}

// Only asks the search to end and does not wait for it; without a search it does nothing.
void CandidatesWindow::StopBtnClick() {
    if (m_watch)
        m_watch->cancel = true;
}

// Waits for the worker but does not cancel it, so a caller that wants an early end calls
// StopBtnClick first. A second call returns at once, as when the result arrives after reject has
// already joined.
void CandidatesWindow::stopWorker() {
    if (!m_worker.joinable())
        return;
    m_worker.join();
}

void CandidatesWindow::setSearching(bool on) {
    FindBtn->setEnabled(!on);
    StopBtn->setEnabled(on);
    // When a search ends, the list is still empty at this point, so the button stays off until
    // showGroup finds a selected group.
    MergeBtn->setEnabled(!on && selectedGroup() >= 0);
    FindGauge->setValue(0);
    if (on)
        m_gaugeTimer->start();
    else
        m_gaugeTimer->stop();
}

void CandidatesWindow::searchFinished(std::vector<CandidateGroup> groups) {
    // Read now, because the watch is dropped in the next line.
    const bool cancelled = m_watch && m_watch->cancel;
    m_watch.reset();
    m_folding.reset();
    m_groups = std::move(groups);
    // One flag for each group, at the same index; showGroups reads both together.
    m_merged.assign(m_groups.size(), false);
    setSearching(false);
    // Has to follow setSearching, which puts the gauge back to 0.
    FindGauge->setValue(cancelled ? 0 : 100);
    // Writes the number of groups into the status label, so the text for a cancelled search is set
    // after it.
    showGroups();
    if (cancelled)
        StatusLbl->setText(QStringLiteral("中止しました"));
}

// The worker is joined before the dialog closes, because the records may change once the dialog no
// longer blocks the other windows.
void CandidatesWindow::reject() {
    StopBtnClick();
    stopWorker();
    QDialog::reject();
}

QString CandidatesWindow::shown(std::string_view bytes) const {
    // A document read from UTF-8 holds codes that stand for the characters code page 932 lacks.
    return DecodeText(bytes, m_window.document().format().foreign);
}

// A row of the list is an index into m_groups, since showGroups adds one item a group in the same
// order; -1 means that no group is selected.
int CandidatesWindow::selectedGroup() const {
    const int row = GroupList->currentRow();
    return row >= 0 && static_cast<std::size_t>(row) < m_groups.size() ? row : -1;
}

// A column without a name is called by its number counted from 1, so field 3 shows as "4".
QString CandidatesWindow::fieldCaption(std::size_t field) const {
    const TCsvList* table = m_window.table();
    if (table && field < table->columnNames().size())
        return shown(table->columnNames()[field]);
    return QString::number(field + 1);
}

void CandidatesWindow::showGroups() {
    // Clearing the list and choosing its first row would each call showGroup; with the signals
    // held back it runs once, at the end, when everything is filled.
    const QSignalBlocker blocker(GroupList);
    GroupList->clear();
    const TCsvList* table = m_window.table();
    for (std::size_t g = 0; table && g < m_groups.size(); ++g) {
        // Relies on every group holding at least one record, as valuesOf(...).front() in showGroup
        // does.
        const Record& first = table->at(m_groups[g].records.front());
        QStringList values;
        for (const std::size_t f : m_options.fields)
            values << shown(f < first.fieldCount() ? first.field(f) : std::string_view());
        // The values are put in last, so that a "%1" inside a record is not taken for a place to
        // fill.
        GroupList->addItem(QStringLiteral("%1%2件  %3")
                               .arg(m_merged[g] ? QStringLiteral("済 ") : QString())
                               .arg(m_groups[g].records.size())
                               .arg(values.join(QStringLiteral(" / "))));
    }
    StatusLbl->setText(QStringLiteral("%1 ｸﾞﾙｰﾌﾟ").arg(m_groups.size()));
    {
        // Held back as well, since the box would otherwise ask for the values to keep before a
        // group is chosen; the calls below do that work. Each entry carries its field number,
        // because its position is only the place in the search's fields.
        const QSignalBlocker fieldsBlocker(MergeFieldCombo);
        MergeFieldCombo->clear();
        for (const std::size_t f : m_options.fields)
            MergeFieldCombo->addItem(fieldCaption(f), static_cast<qulonglong>(f));
    }
    suggestListName();
    if (!m_groups.empty())
        GroupList->setCurrentRow(0);
    showGroup();
}

// The distinct values of `field` in the group, the most frequent first and, among equals, the one
// met first. Values are compared byte by byte, so spellings the search took as alike stay apart
// here. A record too short to have the field counts as an empty value.
std::vector<std::string> CandidatesWindow::valuesOf(const CandidateGroup& group,
                                                    std::size_t field) const {
    const TCsvList& table = *m_window.table();
    std::map<std::string, std::pair<std::size_t, std::size_t>> seen; // count, first place
    for (std::size_t k = 0; k < group.records.size(); ++k) {
        const Record& record = table.at(group.records[k]);
        const std::string value(field < record.fieldCount() ? record.field(field)
                                                            : std::string_view());
        // The place is stored only when the value is new, so it stays the first one. For A, B, B
        // the entries are A (1, 0) and B (2, 1), and the result is B, A.
        auto [at, added] = seen.try_emplace(value, 0, k);
        ++at->second.first;
    }
    std::vector<std::string> values;
    for (const auto& [value, place] : seen)
        values.push_back(value);
    std::sort(values.begin(), values.end(), [&](const std::string& a, const std::string& b) {
        const auto& [countA, firstA] = seen.at(a);
        const auto& [countB, firstB] = seen.at(b);
        return countA != countB ? countA > countB : firstA < firstB;
    });
    return values;
}

void CandidatesWindow::showGroup() {
    const int g = selectedGroup();
    // This removes the header texts too, which is why they are set again for every group.
    RecordGrid->clear();
    RecordGrid->setRowCount(0);
    QStringList headers{QStringLiteral("No.")};
    for (const std::size_t f : m_options.fields)
        headers << fieldCaption(f);
    headers << QStringLiteral("ｽｺｱ");
    RecordGrid->setColumnCount(static_cast<int>(headers.size()));
    RecordGrid->setHorizontalHeaderLabels(headers);
    MergeBtn->setEnabled(g >= 0 && !searching());
    if (g < 0) {
        KeepCombo->clear();
        return;
    }
    const CandidateGroup& group = m_groups[static_cast<std::size_t>(g)];
    const TCsvList& table = *m_window.table();
    // One reference for each field, its most frequent value in the group; the other spellings are
    // marked against it.
    std::vector<QString> references;
    for (const std::size_t f : m_options.fields)
        references.push_back(shown(valuesOf(group, f).front()));
    RecordGrid->setRowCount(static_cast<int>(group.records.size()));
    for (std::size_t k = 0; k < group.records.size(); ++k) {
        const int row = static_cast<int>(k);
        const Record& record = table.at(group.records[k]);
        // Records are counted from 0 inside and from 1 on the screen.
        const QString number = QString::number(group.records[k] + 1);
        RecordGrid->setItem(row, 0, cell(number, number));
        for (std::size_t i = 0; i < m_options.fields.size(); ++i) {
            const std::size_t f = m_options.fields[i];
            const QString text =
                shown(f < record.fieldCount() ? record.field(f) : std::string_view());
            RecordGrid->setItem(row, static_cast<int>(i + 1),
                                cell(text, markedHtml(text, references[i])));
        }
        // The scores run parallel to the records, so k serves for both.
        const QString score = QString::number(group.scores[k], 'f', 3);
        RecordGrid->setItem(row, static_cast<int>(m_options.fields.size() + 1), cell(score, score));
    }
    RecordGrid->resizeColumnsToContents();
    fillKeepValues();
}

// Runs after a change of the group or of the field, as the values depend on both.
void CandidatesWindow::fillKeepValues() {
    const int g = selectedGroup();
    KeepCombo->clear();
    if (g < 0 || MergeFieldCombo->currentIndex() < 0)
        return;
    const auto field = static_cast<std::size_t>(MergeFieldCombo->currentData().toULongLong());
    // The entry shows the decoded text and carries the original bytes, which MergeBtnClick takes
    // back for a picked value.
    for (const std::string& value : valuesOf(m_groups[static_cast<std::size_t>(g)], field))
        KeepCombo->addItem(shown(value), QByteArray::fromStdString(value));
    // The first entry is the most frequent value, so that one is proposed.
    KeepCombo->setCurrentIndex(0);
}

void CandidatesWindow::suggestListName() {
    // One list a field unless the user names another, so that a merge of one field's values
    // never changes another's.
    if (MergeFieldCombo->currentIndex() < 0 || ListEdit->text() != m_suggestedList)
        return;
    // Reached only while the box still holds the last suggestion, or is empty at the start; a name
    // the user typed stays through later changes of the field. Field 1, counted from 0, gives
    // "Values2.txt".
    m_suggestedList =
        QStringLiteral("Values%1.txt").arg(MergeFieldCombo->currentData().toULongLong() + 1);
    ListEdit->setText(m_suggestedList);
}

void CandidatesWindow::MergeBtnClick() {
    const int g = selectedGroup();
    DefinitionDocument* definition = m_window.definitionDocument();
    if (g < 0 || searching() || !m_window.table() || m_window.isRunning())
        return;
    if (!definition) {
        m_window.prompts().showError(kErrNoSteps, {});
        return;
    }
    ValueMerge merge;
    merge.field = static_cast<std::size_t>(MergeFieldCombo->currentData().toULongLong());
    // All the distinct values of the group, including the one to keep when it is among them.
    merge.values = valuesOf(m_groups[static_cast<std::size_t>(g)], merge.field);
    // A value picked from the list keeps its bytes; one typed in is encoded.
    const int picked = KeepCombo->findText(KeepCombo->currentText());
    merge.keep = picked >= 0 ? KeepCombo->itemData(picked).toByteArray().toStdString()
                             : EncodeText(KeepCombo->currentText());
    merge.listName = EncodeText(ListEdit->text().trimmed());
    // Written where the step that reads it will look.
    const std::string listPath =
        StepDataPath(m_window.runHost().runner().stepEnv(), merge.listName);

    m_window.runHost().commitEdits();
    // Failures come back in two ways: a file failure is shown by ShowFileFailure, and any other
    // status is shown below with the list's name.
    const MergeResult result = MergeValues(*definition, merge, listPath);
    // A list that could not be written is worded as every window words a file it cannot write.
    if (ShowFileFailure(m_window.prompts(), result.file))
        return;
    if (result.status != kOk) {
        QString argument = DecodeText(merge.listName);
        // With a line number the message names the place in the list, as in "Values2.txt (3行目:
        // ...)"; without one just the reason follows, if there is any.
        if (result.line > 0)
            argument += QStringLiteral(" (%1行目: %2)")
                            .arg(result.line)
                            .arg(QString::fromStdString(result.reason));
        else if (!result.reason.empty())
            argument += QStringLiteral(" (%1)").arg(QString::fromStdString(result.reason));
        m_window.prompts().showError(result.status, argument);
        return;
    }
    // Run as Step runs it: kept in the history, so that undo takes the merge back.
    m_window.runHost().selectStep(result.step);
    // When the run fails, the group is not marked as done, but nothing here takes back the step or
    // the list already written.
    if (m_window.runHost().runNext() != kOk)
        return;
    // A group can be merged again, for instance in another field, and must not get a second mark.
    // The item is changed in place, because showGroups would move the selection back to the first
    // group.
    if (!m_merged[static_cast<std::size_t>(g)]) {
        m_merged[static_cast<std::size_t>(g)] = true;
        GroupList->item(g)->setText(QStringLiteral("済 ") + GroupList->item(g)->text());
    }
    // Reads the records again, so that the grid and the values to keep show what the run has
    // changed.
    showGroup();
}

} // namespace quillon
