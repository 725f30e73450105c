// The steps that convert by the table file: symbols to half width and variant kanji through the
// double-byte table, symbols to full width through the single-byte table.
#include "core/messages.h"
#include "core/sjis.h"
#include "processing/conversion_table.h"
#include "processing/step_kinds.h"
#include "processing/step_support.h"

#include <memory>

namespace quillon {

namespace {

// Replacement codes by the two bytes of a character, for the step lead bytes only, worked out
// once per step from the table index of each pair: one lookup per character while converting.
class PairTable {
public:
    PairTable(const DoubleByteTable& table, KanjiMode mode) : m_codes(kLeadCount * 256, 0) {
        const std::size_t begin = mode == KanjiMode::Symbol ? 0 : kKanjiRowsBegin;
        const std::size_t end = mode == KanjiMode::Symbol ? kKanjiRowsBegin : table.size();
        for (unsigned lead = 0; lead < 256; ++lead) {
            if (!sjis::isStepLeadByte(static_cast<unsigned char>(lead)))
                continue;
            for (unsigned trail = 0; trail < 256; ++trail) {
                int index = SjisToIndex(static_cast<unsigned char>(lead),
                                        static_cast<unsigned char>(trail));
                if (index < 0)
                    continue;
                auto at = static_cast<std::size_t>(index);
                if (at < begin || at >= end || table[at] == 0)
                    continue;
                m_codes[slot(lead, trail)] = table[at];
                m_filter.add(static_cast<unsigned char>(lead), static_cast<unsigned char>(trail));
            }
        }
    }

    bool empty() const noexcept { return m_filter.empty(); }
    const detail::PairFilter& filter() const noexcept { return m_filter; }
    std::uint16_t code(unsigned char lead, unsigned char trail) const noexcept {
        return m_codes[slot(lead, trail)];
    }

private:
    // 0x81-0x9F then 0xE0-0xEF, packed.
    static constexpr std::size_t kLeadCount = 31 + 16;
    static std::size_t slot(unsigned lead, unsigned trail) noexcept {
        std::size_t row = lead <= 0x9F ? lead - 0x81 : lead - 0xE0 + 31;
        return row << 8 | trail;
    }

    std::vector<std::uint16_t> m_codes;
    detail::PairFilter m_filter; // every pair with a code
};

// The double-byte conversion by `pairs`: a replacement is never looked at again.
struct ByPairs {
    std::shared_ptr<const PairTable> pairs;

    bool mayChange(std::string_view bytes) const { return pairs->filter().mayHold(bytes); }

    bool operator()(std::string_view text, std::string& out) const {
        if (!mayChange(text))
            return false;
        char target[2];
        return detail::replaceDoubleByteChars(
            text, out,
            [&](unsigned char lead, unsigned char trail) -> std::optional<std::string_view> {
                const std::uint16_t code = pairs->code(lead, trail);
                if (code == 0)
                    return std::nullopt;
                target[0] = static_cast<char>(code & 0xFF);
                target[1] = static_cast<char>(code >> 8);
                return std::string_view(target, (code >> 8) ? 2 : 1);
            });
    }
};

// Single-byte characters to the double-byte ones of `codes`.
struct BySingleBytes {
    std::shared_ptr<const SingleByteTable> codes;

    bool operator()(std::string_view text, std::string& out) const {
        std::size_t copied = 0;
        bool changed = false;
        std::size_t p = 0;
        while (p < text.size()) {
            auto b = static_cast<unsigned char>(text[p]);
            // The byte after a lead byte belongs to its character, if there is one; so does the
            // trail byte of a user-defined code.
            if (sjis::isStepLeadByte(b) || sjis::isUserAreaCode(text, p)) {
                p += 2;
                continue;
            }
            std::uint16_t code = (*codes)[b];
            if (code != 0) {
                out.append(text.substr(copied, p - copied));
                out += static_cast<char>(code & 0xFF);
                out += static_cast<char>(code >> 8);
                copied = p + 1;
                changed = true;
            }
            ++p;
        }
        if (!changed)
            return false;
        out.append(text.substr(copied));
        return true;
    }
};

} // namespace

int PrepareTableStep(const FieldMarks& marks, KanjiMode mode, const StepEnv& env,
                     std::unique_ptr<PreparedStep>& step) {
    auto codes = std::make_unique<DoubleByteTable>();
    if (!LoadItaiji(detail::stepDataPath(env, kTableFileName), *codes))
        return kErrVariantTable;
    auto pairs = std::make_shared<const PairTable>(*codes, mode);
    if (pairs->empty())
        return detail::prepareFieldConversion(marks, detail::keepField, step);
    return detail::prepareFieldConversion(marks, ByPairs{std::move(pairs)}, step);
}

int PrepareFullWidthSymbolStep(const FieldMarks& marks, const StepEnv& env,
                               std::unique_ptr<PreparedStep>& step) {
    auto codes = std::make_shared<SingleByteTable>();
    if (!LoadItaiji(detail::stepDataPath(env, kTableFileName), *codes))
        return kErrVariantTable;
    bool any = false;
    for (std::uint16_t c : *codes)
        any = any || c != 0;
    if (!any)
        return detail::prepareFieldConversion(marks, detail::keepField, step);
    return detail::prepareFieldConversion(
        marks, BySingleBytes{std::shared_ptr<const SingleByteTable>(std::move(codes))}, step);
}

int PrepareVariantStep(const TProcDef&, const FieldMarks& marks, const StepEnv& env,
                       std::unique_ptr<PreparedStep>& step) {
    return PrepareTableStep(marks, KanjiMode::Variant, env, step);
}

int DoKanji(TCsvList& table, const TProcDef&, const FieldMarks& marks, KanjiMode mode,
            const StepEnv& env) {
    std::unique_ptr<PreparedStep> step;
    return detail::applyToTable(PrepareTableStep(marks, mode, env, step), step, table, env);
}

int DoKigouToZen(TCsvList& table, const TProcDef&, const FieldMarks& marks, const StepEnv& env) {
    std::unique_ptr<PreparedStep> step;
    return detail::applyToTable(PrepareFullWidthSymbolStep(marks, env, step), step, table, env);
}

} // namespace quillon
