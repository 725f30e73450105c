// Measuring and cutting cell text in time that grows with what fits, never with the text's
// length: a field may hold megabytes, of which a cell shows a few dozen characters.
#pragma once

#include <QFontMetrics>
#include <QString>

namespace quillon {

/// Texts up to this many characters are measured whole, exact for kerning and shaping; longer
/// ones are measured by summing the advances of their characters, only as far as needed.
inline constexpr qsizetype kMeasuredWhole = 256;

/// Text cut to a width in pixels.
struct FittedText {
    QString text;         ///< what to draw: the whole text, or its first `shownChars` and "…"
    qsizetype shownChars; ///< how many characters of the original text `text` begins with
};

/// The characters of a text drawn from x = 0 that fall inside a band of x positions.
struct TextSlice {
    qsizetype first = 0; ///< index of the first character in the band
    qsizetype count = 0; ///< characters from `first` up to the band's right end
    int x = 0;           ///< where the character at `first` starts
};

/// The advance of `text` in `metrics`, exact up to `limit` pixels for texts of at most
/// kMeasuredWhole characters; any width above `limit` is reported as `limit + 1`, found without
/// measuring the rest of the text.
int AdvanceUpTo(const QFontMetrics& metrics, const QString& text, int limit);

/// `text` as it fits into `width` pixels: whole when it fits, otherwise as many leading
/// characters as fit followed by "…" (only the ellipsis, or nothing, when not even that fits).
FittedText FitToWidth(const QFontMetrics& metrics, const QString& text, int width);

/// The characters of `text`, drawn from x = 0, that reach into the band from `left` to `right`
/// pixels: all of a text of at most kMeasuredWhole characters, so short text is drawn exactly
/// as one run.
TextSlice SliceBetween(const QFontMetrics& metrics, const QString& text, int left, int right);

} // namespace quillon
