#include "ui/text_fit.h"

#include <algorithm>

namespace quillon {

namespace {

// Texts up to this length are measured whole, which is exact for kerning and shaping; longer ones
// are walked character by character only as far as the width reaches.
constexpr qsizetype kMeasuredWhole = 256;

const QString& ellipsis() {
    static const QString text(QChar(0x2026));
    return text;
}

// The length of the leading run of `text` whose summed character advances stay within `width`.
qsizetype charsWithin(const QFontMetrics& metrics, const QString& text, int width) {
    long long used = 0;
    qsizetype i = 0;
    while (i < text.size()) {
        const qsizetype length =
            text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate() ? 2
                                                                                             : 1;
        used += length == 2 ? metrics.horizontalAdvance(text.mid(i, 2))
                            : metrics.horizontalAdvance(text[i]);
        if (used > width)
            break;
        i += length;
    }
    return i;
}

} // namespace

int AdvanceUpTo(const QFontMetrics& metrics, const QString& text, int limit) {
    if (text.size() <= kMeasuredWhole)
        return std::min(metrics.horizontalAdvance(text), limit + 1);
    const qsizetype within = charsWithin(metrics, text, limit);
    if (within == text.size())
        return metrics.horizontalAdvance(text);
    return limit + 1;
}

FittedText FitToWidth(const QFontMetrics& metrics, const QString& text, int width) {
    if (AdvanceUpTo(metrics, text, width) <= width)
        return {text, text.size()};
    const int room = width - metrics.horizontalAdvance(ellipsis());
    if (room < 0)
        return {QString(), 0};
    qsizetype shown = charsWithin(metrics, text, room);
    // The summed advances may differ from the measured run by kerning: check the run itself.
    while (shown > 0 && metrics.horizontalAdvance(text.left(shown)) > room)
        --shown;
    if (shown > 0 && text[shown - 1].isHighSurrogate())
        --shown;
    return {text.left(shown) + ellipsis(), shown};
}

} // namespace quillon
