#include "ui/hint_window.h"

#include "core/messages.h"
#include "document/hint_file.h"
#include "regex/reg.h"
#include "ui/app_setup.h"
#include "ui/cp932_text.h"
#include "ui/io_error_box.h"
#include "ui/message_sink.h"

#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTextDocument>

namespace quillon {

namespace {

// One paragraph, which the memo wraps at its own width: lines broken by hand for another font
// left a character or two alone on a line of their own.
const char kIntroduction[] =
    "いくつかの典型的な変換パターンの例を示します。"
    "やりたいことに最も近いものを上のリストボックスから選択してコピーボタン"
    "を押すと、それが処理定義画面にコピーされます。"
    "この場で編集し、テスト実行することもできます。";

// Rows 12 pixels high, as the window's layout counts them, whatever the font's own line spacing
// asks for.
class FixedHeightDelegate final : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        size.setHeight(12);
        return size;
    }
};

// Creates a child at fixed coordinates; the owner deletes it, so the window needs no clean-up of
// its own.
template <class T> T* place(QWidget* owner, const char* name, int x, int y, int w, int h) {
    auto* widget = new T(owner);
    widget->setObjectName(QString::fromLatin1(name));
    widget->setGeometry(x, y, w, h);
    return widget;
}

QLabel* placeLabel(QWidget* owner, const char* name, const char* caption, int x, int y, int w) {
    auto* label = place<QLabel>(owner, name, x, y, w, 12);
    label->setText(QString::fromUtf8(caption));
    return label;
}

QPushButton* placeButton(QWidget* owner, const char* name, const char* caption, int x) {
    auto* button = place<QPushButton>(owner, name, x, 376, 75, 25);
    button->setText(QString::fromUtf8(caption));
    // Enter in an edit must not press a button the window does not name as its default.
    button->setAutoDefault(false);
    return button;
}

// The memo's text for decoded explanation bytes: CR LF (or a lone CR) is a line break.
QString memoText(const std::string& bytes) {
    // The pair is replaced before the lone CR; the other way round each CR LF would give two line
    // breaks.
    QString text = DecodeText(bytes);
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text;
}

} // namespace

TFHint::TFHint(QWidget* owner, PatternPageControls target, int repeatLimit, MessageSink& messages,
               QString hintPath)
    : QDialog(owner, TitleAndCloseOnly(Qt::Dialog)), m_target(std::move(target)),
      m_repeatLimit(repeatLimit), m_messages(messages), m_hintPath(std::move(hintPath)) {
    setObjectName(QStringLiteral("FHint"));
    setWindowTitle(QStringLiteral("ﾋﾝﾄ"));
    setFont(GothicFont(12));
    setFixedSize(302, 408);
    move(185, 90);

    HintLB = place<QListWidget>(this, "HintLB", 4, 4, 293, 133);
    HintLB->setItemDelegate(new FixedHeightDelegate(HintLB));
    HintLB->setUniformItemSizes(true);
    HintMemo = place<QPlainTextEdit>(this, "HintMemo", 4, 140, 293, 85);
    HintMemo->setPlainText(QString::fromUtf8(kIntroduction));
    // Not editable, but in the colours of text to read (a disabled memo greys it), and wrapped
    // at words, or anywhere in a word longer than the line.
    HintMemo->setReadOnly(true);
    HintMemo->setFocusPolicy(Qt::NoFocus);
    HintMemo->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    // Wrapped text needs no sideways scrolling; a closing mark that may not start a line can
    // reach a pixel past the edge, which would otherwise bring up a scroll bar for it.
    HintMemo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // A margin of one pixel leaves the text as much of the memo's width as it can have.
    HintMemo->document()->setDocumentMargin(1);

    placeLabel(this, "Label1", "検索ﾊﾟﾀｰﾝ", 4, 236, 54);
    PatEdit = place<QLineEdit>(this, "PatEdit", 80, 234, 217, 20);
    placeLabel(this, "Label2", "置換ﾊﾟﾀｰﾝ", 4, 264, 54);
    RepEdit = place<QLineEdit>(this, "RepEdit", 80, 262, 217, 20);
    RepCB = place<QCheckBox>(this, "RepCB", 8, 288, 185, 17);
    RepCB->setText(QStringLiteral("ﾏｯﾁしなくなるまで繰り返す"));
    placeLabel(this, "Label3", "ｻﾝﾌﾟﾙ文字列", 4, 318, 66);
    InEdit = place<QLineEdit>(this, "InEdit", 80, 314, 217, 20);
    placeLabel(this, "Label4", "変換結果", 4, 344, 48);
    OutEdit = place<QLineEdit>(this, "OutEdit", 80, 342, 217, 20);

    CopyBtn = placeButton(this, "CopyBtn", "ｺﾋﾟｰ", 22);
    CloseBtn = placeButton(this, "CloseBtn", "閉じる", 110);
    TestBtn = placeButton(this, "TestBtn", "ﾃｽﾄ", 200);

    connect(HintLB, &QListWidget::itemSelectionChanged, this, &TFHint::HintLBClick);
    connect(CopyBtn, &QPushButton::clicked, this, &TFHint::CopyBtnClick);
    connect(CloseBtn, &QPushButton::clicked, this, &QDialog::reject);
    connect(TestBtn, &QPushButton::clicked, this, &TFHint::TestBtnClick);

    FormCreate();
}

void TFHint::FormCreate() {
    HintLB->clear();
    HintLines read = ReadHintFile(QFile::encodeName(m_hintPath).toStdString());
    m_hintLines = std::move(read.lines);
    for (const std::string& line : m_hintLines)
        HintLB->addItem(DecodeText(HintEntryOf(line).title));
    ShowFileFailure(m_messages, read.outcome);
}

void TFHint::HintLBClick() {
    const QListWidgetItem* item = HintLB->currentItem();
    const int row = HintLB->currentRow();
    if (!item || !item->isSelected() || row < 0 ||
        static_cast<std::size_t>(row) >= m_hintLines.size())
        return;
    const HintEntry entry = HintEntryOf(m_hintLines[static_cast<std::size_t>(row)]);
    PatEdit->setText(DecodeText(entry.pattern));
    RepEdit->setText(DecodeText(entry.replacement));
    HintMemo->setPlainText(memoText(entry.explanation));
    RepCB->setChecked(entry.repeat);
    InEdit->setText(DecodeText(entry.sample));
    OutEdit->clear();
}

// Compiles the pattern first and stops with the compiler's message if that fails, leaving the last
// result in place. The sample is then changed in `text` and only shown if the run stayed within
// its budget.
void TFHint::TestBtnClick() {
    TRegNodeList pattern;
    const int code = RegCompile(EncodeText(PatEdit->text()), false, pattern);
    if (code != kOk) {
        m_messages.showError(code, QString());
        return;
    }
    // With a limit below 1 no replacement pass is run, and the result is left empty.
    if (m_repeatLimit < 1) {
        OutEdit->clear();
        return;
    }
    std::string text = EncodeText(InEdit->text());
    std::string scratch;
    RegBudget budget;
    // Replaces inside `text`; m_repeatLimit bounds the passes when the repeat box is checked.
    RegReplacePasses(pattern, text, EncodeText(RepEdit->text()), RepCB->isChecked(), m_repeatLimit,
                     scratch, &budget);
    if (budget.stopped != RegLimit::none) {
        // As a step fails on such a field; the message names the sample, the result stays.
        m_messages.showError(RegLimitCode(budget.stopped), QStringLiteral("ｻﾝﾌﾟﾙ文字列"));
        return;
    }
    OutEdit->setText(DecodeText(text));
}

void TFHint::CopyBtnClick() {
    // A step that already has a pattern is kept: the hint goes into a new step, over the same
    // fields.
    if (m_target.Pat3Edit && !m_target.Pat3Edit->text().isEmpty() && m_target.MenuPatClick) {
        const QString fields = m_target.Fld3Edit ? m_target.Fld3Edit->text() : QString();
        m_target.MenuPatClick();
        if (m_target.Fld3Edit && !fields.isEmpty())
            m_target.Fld3Edit->setText(fields);
    }
    if (!PatEdit->text().isEmpty()) {
        if (m_target.Pat3Edit)
            m_target.Pat3Edit->setText(PatEdit->text());
        if (m_target.RepEdit)
            m_target.RepEdit->setText(RepEdit->text());
        if (m_target.RepCB)
            m_target.RepCB->setChecked(RepCB->isChecked());
    }
    const QListWidgetItem* item = HintLB->currentItem();
    if (item && item->isSelected() && m_target.Comm3Edit)
        m_target.Comm3Edit->setText(item->text());
}

} // namespace quillon
