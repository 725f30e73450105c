// The main window's status bar: how many records the grid shows, the most fields a record has,
// how the document was read, whether it was changed, and the progress of a running step.
#pragma once

#include "text/text_file.h"

#include <QStatusBar>

#include <cstddef>
#include <functional>
#include <optional>

namespace quillon {

class FactLabel;
class TMyListView;

/// What the status bar shows of the document besides the grid's records.
struct DocumentState {
    int openOption = 0;                          ///< separator code and header flag in force
    bool modified = false;                       ///< the modified flag
    TextEncoding encoding = TextEncoding::Cp932; ///< what the records were read as or saved as
    Newline newline = Newline::CrLf;
};

/// A status bar with one label per fact: `RecordCountLbl`, `FieldCountLbl`, `EncodingLbl`,
/// `OpenOptionLbl`, `ModifiedLbl`, and `StepProgressLbl`, shown only while a step reports its
/// progress. The record facts come from the table the grid shows, so they are empty while it shows
/// none. When the window is too narrow for every fact in full, the open option, then the encoding,
/// then the field count are worded shorter, and only then is a fact cut with "…"; the bar never
/// widens the window.
class RecordStatusBar : public QStatusBar {
    Q_OBJECT
public:
    /// A status bar for the records of `view`, refreshed whenever they change; `state` gives the
    /// rest at each refresh.
    RecordStatusBar(const TMyListView* view, std::function<DocumentState()> state,
                    QWidget* parent = nullptr);

    /// The most fields a record of the table had at the last refresh; nothing before one, or
    /// when the view shows no table.
    std::optional<std::size_t> shownFieldCount() const noexcept { return m_largest; }
    /// Until it is given nothing again, refresh() shows `largest` as the most fields a record
    /// has instead of walking the table: for the end of a step, whose effect told it.
    void setFieldCountHint(std::optional<std::size_t> largest) noexcept { m_hint = largest; }

public slots:
    /// Shows the facts as they are now.
    void refresh();
    /// Shows that the step `stepName` has done `done` of `total` records.
    void showStepProgress(const QString& stepName, qint64 done, qint64 total);
    /// Hides the step's progress.
    void clearStepProgress();

protected:
    bool event(QEvent* event) override;

private:
    const TMyListView* m_view;
    std::function<DocumentState()> m_state;
    FactLabel* m_records;
    FactLabel* m_fields;
    FactLabel* m_encoding;
    FactLabel* m_option;
    FactLabel* m_modified;
    FactLabel* m_step;
    std::optional<std::size_t> m_largest; // the field count shown
    std::optional<std::size_t> m_hint;

    void fitFacts();
};

/// The open option as the status bar words it: "ｶﾝﾏ", "TAB" or "なし", then "・ﾍｯﾀﾞあり" or
/// "・ﾍｯﾀﾞなし".
QString OpenOptionText(int openOption);

/// The open option in fewer words, when the bar is short of room: "ｶﾝﾏ", "TAB" or "なし", then
/// "・ﾍｯﾀﾞあり" or "・ﾍｯﾀﾞなし".
QString OpenOptionShortText(int openOption);

/// The encoding and line ends as the status bar words them: "Shift-JIS", "UTF-8" or
/// "UTF-8 BOM", then "・" and "CR LF", "LF" or "CR".
QString TextFormatText(TextEncoding encoding, Newline newline);

/// The encoding and line ends in fewer letters: "SJIS", "UTF-8" or "UTF-8 BOM", then "・" and
/// "CRLF", "LF" or "CR".
QString TextFormatShortText(TextEncoding encoding, Newline newline);

/// `number` with a comma between groups of three digits, whatever the locale.
QString GroupedNumber(qint64 number);

} // namespace quillon
