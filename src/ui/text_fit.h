// Measuring and cutting cell text in time that grows with what fits, never with the text's
// length: a field may hold megabytes, of which a cell shows a few dozen characters.
#pragma once

#include <QFontMetrics>
#include <QString>

namespace quillon {

/// Text cut to a width in pixels.
struct FittedText {
    QString text;         ///< what to draw: the whole text, or its first `shownChars` and "…"
    qsizetype shownChars; ///< how many characters of the original text `text` begins with
};

/// The advance of `text` in `metrics`, exact up to `limit` pixels; any width above `limit` is
/// reported as `limit + 1`, found without measuring the rest of the text.
int AdvanceUpTo(const QFontMetrics& metrics, const QString& text, int limit);

/// `text` as it fits into `width` pixels: whole when it fits, otherwise as many leading
/// characters as fit followed by "…" (only the ellipsis, or nothing, when not even that fits).
FittedText FitToWidth(const QFontMetrics& metrics, const QString& text, int width);

} // namespace quillon
