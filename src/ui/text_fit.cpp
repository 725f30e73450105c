#include "ui/text_fit.h"

#include <algorithm>

namespace quillon {

namespace {

const QString& ellipsis() {
    static const QString text(QChar(0x2026));
    return text;
}

// Length (1 or 2) of the character at `i`: a surrogate pair is one character.
qsizetype charLengthAt(const QString& text, qsizetype i) {
    return text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate() ? 2 : 1;
}

int charAdvance(const QFontMetrics& metrics, const QString& text, qsizetype i, qsizetype length) {
    return length == 2 ? metrics.horizontalAdvance(text.mid(i, 2))
                       : metrics.horizontalAdvance(text[i]);
}

// The leading run of `text` whose summed character advances stay within `width`: its length,
// and in `used` its summed advance.
qsizetype charsWithin(const QFontMetrics& metrics, const QString& text, int width,
                      long long& used) {
    used = 0;
    qsizetype i = 0;
    while (i < text.size()) {
        const qsizetype length = charLengthAt(text, i);
        const int advance = charAdvance(metrics, text, i, length);
        if (used + advance > width)
            break;
        used += advance;
        i += length;
    }
    return i;
}

} // namespace

int AdvanceUpTo(const QFontMetrics& metrics, const QString& text, int limit) {
    if (text.size() <= kMeasuredWhole)
        return std::min(metrics.horizontalAdvance(text), limit + 1);
    long long used = 0;
    if (charsWithin(metrics, text, limit, used) == text.size())
        return static_cast<int>(used);
    return limit + 1;
}

FittedText FitToWidth(const QFontMetrics& metrics, const QString& text, int width) {
    if (AdvanceUpTo(metrics, text, width) <= width)
        return {text, text.size()};
    const int room = width - metrics.horizontalAdvance(ellipsis());
    if (room < 0)
        return {QString(), 0};
    long long used = 0;
    qsizetype shown = charsWithin(metrics, text, room, used);
    // The summed advances may differ from the measured run by kerning: check the run itself
    // where it is short enough to be drawn as one.
    if (shown <= kMeasuredWhole)
        while (shown > 0 && metrics.horizontalAdvance(text.left(shown)) > room)
            shown -= shown >= 2 && text[shown - 1].isLowSurrogate() ? 2 : 1;
    return {text.left(shown) + ellipsis(), shown};
}

TextSlice SliceBetween(const QFontMetrics& metrics, const QString& text, int left, int right) {
    if (text.size() <= kMeasuredWhole)
        return {0, text.size(), 0};
    TextSlice slice;
    long long x = 0;
    // Characters that end before the band are skipped; the first one reaching into it starts
    // the slice.
    qsizetype i = charsWithin(metrics, text, left, x);
    slice.first = i;
    slice.x = static_cast<int>(x);
    while (i < text.size() && x < right) {
        const qsizetype length = charLengthAt(text, i);
        x += charAdvance(metrics, text, i, length);
        i += length;
    }
    slice.count = i - slice.first;
    return slice;
}

} // namespace quillon
