#include "core/clean_lines.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#if defined(__x86_64__)
#include <immintrin.h>
#define QUILLON_WIDE_SCAN 1
#endif

namespace quillon::detail {

namespace {

// Bit i of each mask tells about byte i of a block of 64 bytes; bytes past the text's end have
// no bit, so no line past it ends and nothing there is taken.
struct Masks {
    std::uint64_t quote = 0;
    std::uint64_t comma = 0;
    std::uint64_t cr = 0;
    std::uint64_t lf = 0;
    std::uint64_t blank = 0; // 0x01-0x20: the comma rules' blanks, CR, LF and 0x1A among them
    std::uint64_t eof = 0;   // 0x1A, which ends the input
};

Masks byteMasks(const char* p, std::size_t n) noexcept {
    Masks m;
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint64_t bit = std::uint64_t{1} << i;
        const auto c = static_cast<unsigned char>(p[i]);
        m.quote |= c == '"' ? bit : 0;
        m.comma |= c == ',' ? bit : 0;
        m.cr |= c == '\r' ? bit : 0;
        m.lf |= c == '\n' ? bit : 0;
        m.blank |= c - 1u < 0x20u ? bit : 0;
        m.eof |= c == 0x1A ? bit : 0;
    }
    return m;
}

#if defined(__x86_64__)
// Sixteen bytes at a time, which every processor of this architecture has.
std::uint64_t narrowBits(__m128i a, __m128i b, __m128i c, __m128i d) noexcept {
    const auto bits = [](__m128i v) {
        return static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm_movemask_epi8(v)));
    };
    return bits(a) | bits(b) << 16 | bits(c) << 32 | bits(d) << 48;
}

std::uint64_t narrowEqual(const __m128i (&v)[4], char c) noexcept {
    const __m128i byte = _mm_set1_epi8(c);
    return narrowBits(_mm_cmpeq_epi8(v[0], byte), _mm_cmpeq_epi8(v[1], byte),
                      _mm_cmpeq_epi8(v[2], byte), _mm_cmpeq_epi8(v[3], byte));
}

// 0x01-0x20 is 0x00-0x1F after taking one off, with 0x00 wrapping to 0xFF.
__m128i narrowBlank(__m128i v) noexcept {
    const __m128i less = _mm_sub_epi8(v, _mm_set1_epi8(1));
    return _mm_cmpeq_epi8(_mm_min_epu8(less, _mm_set1_epi8(0x1F)), less);
}

Masks blockMasks(const char* p) noexcept {
    const __m128i v[4] = {_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)),
                          _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16)),
                          _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 32)),
                          _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 48))};
    Masks m;
    m.quote = narrowEqual(v, '"');
    m.comma = narrowEqual(v, ',');
    m.cr = narrowEqual(v, '\r');
    m.lf = narrowEqual(v, '\n');
    m.blank =
        narrowBits(narrowBlank(v[0]), narrowBlank(v[1]), narrowBlank(v[2]), narrowBlank(v[3]));
    m.eof = narrowEqual(v, 0x1A);
    return m;
}
#else
Masks blockMasks(const char* p) noexcept {
    return byteMasks(p, 64);
}
#endif

#if defined(QUILLON_WIDE_SCAN)
// Thirty-two bytes at a time, where the processor has the instructions (asked once at run time).
#define QUILLON_WIDE [[gnu::target("avx2"), gnu::always_inline]] inline

// The mask of the 64 bytes of `low` and `high` from the bytes that compared true.
QUILLON_WIDE std::uint64_t wideBits(__m256i low, __m256i high) noexcept {
    return static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm256_movemask_epi8(low))) |
           static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm256_movemask_epi8(high))) << 32;
}

QUILLON_WIDE std::uint64_t wideEqual(__m256i low, __m256i high, char c) noexcept {
    const __m256i byte = _mm256_set1_epi8(c);
    return wideBits(_mm256_cmpeq_epi8(low, byte), _mm256_cmpeq_epi8(high, byte));
}

// 0x01-0x20 is 0x00-0x1F after taking one off, with 0x00 wrapping to 0xFF.
QUILLON_WIDE __m256i wideBlank(__m256i v) noexcept {
    const __m256i less = _mm256_sub_epi8(v, _mm256_set1_epi8(1));
    return _mm256_cmpeq_epi8(_mm256_min_epu8(less, _mm256_set1_epi8(0x1F)), less);
}

[[gnu::target("avx2")]] inline Masks wideBlockMasks(const char* p) noexcept {
    const __m256i low = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    const __m256i high = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32));
    Masks m;
    m.quote = wideEqual(low, high, '"');
    m.comma = wideEqual(low, high, ',');
    m.cr = wideEqual(low, high, '\r');
    m.lf = wideEqual(low, high, '\n');
    m.blank = wideBits(wideBlank(low), wideBlank(high));
    m.eof = wideEqual(low, high, 0x1A);
    return m;
}
#undef QUILLON_WIDE
#endif

template <Masks (*Block)(const char*)>
inline Masks masksAt(std::string_view text, std::size_t at) noexcept {
    if (at + 64 <= text.size())
        return Block(text.data() + at);
    if (at < text.size())
        return byteMasks(text.data() + at, text.size() - at);
    return {};
}

// Bit i set when an odd number of the bits up to and with i are set.
constexpr std::uint64_t prefixXor(std::uint64_t x) noexcept {
    x ^= x << 1;
    x ^= x << 2;
    x ^= x << 4;
    x ^= x << 8;
    x ^= x << 16;
    x ^= x << 32;
    return x;
}

// The mask of the byte after each: bit i set when byte i + 1 (maybe in the next block) has it.
constexpr std::uint64_t followedBy(std::uint64_t here, std::uint64_t next) noexcept {
    return (here >> 1) | (next << 63);
}

// The bits above `bit` (0-63); none above 63.
constexpr std::uint64_t above(int bit) noexcept {
    return ~((std::uint64_t{2} << bit) - 1);
}

// What one block leaves to the next.
struct Carry {
    std::uint64_t inside = 0; // all ones when a quote is open after the block
    bool cr = false;          // the block's last byte is a CR
    bool quote = false;       // ... a quote
    bool fieldStart = true;   // ... a comma or the LF of a line end: a quote may open after it
    bool awaiting = false;    // a quoted field is open that has shown nothing that needs quotes
};

// The bytes of one block that make their line differ from its written form, given the block
// after it; updates `carry` for the next block. Where a line is left out is decided here only.
inline std::uint64_t badBytes(const Masks& m, const Masks& next, Carry& carry,
                              std::uint64_t& commasOutside) noexcept {
    const std::uint64_t parity = prefixXor(m.quote) ^ carry.inside;
    const std::uint64_t open = m.quote & parity;
    const std::uint64_t close = m.quote & ~parity;
    const std::uint64_t content = parity & ~m.quote;
    const std::uint64_t outside = ~parity & ~m.quote;
    const std::uint64_t lineLf = m.lf & ((m.cr << 1) | std::uint64_t{carry.cr});
    const std::uint64_t quoteBefore = (m.quote << 1) | std::uint64_t{carry.quote};
    const std::uint64_t fieldStartBefore =
        ((m.comma | lineLf | m.quote) << 1) | std::uint64_t{carry.fieldStart};
    std::uint64_t bad =
        m.eof | (m.cr & ~followedBy(m.lf, next.lf)) | (m.cr & parity) |
        (m.blank & outside & ~m.cr & ~lineLf) | (m.comma & followedBy(m.cr, next.cr)) |
        (open & ~fieldStartBefore) |
        (close & ~followedBy(m.comma | m.cr | m.quote, next.comma | next.cr | next.quote));
    // A quoted field is written back with its quotes only when it holds a blank, a comma or a
    // doubled quote: of the field's opening quote, its line end and what its quotes need, the
    // last must come first.
    const std::uint64_t fieldOpen = open & ~quoteBefore;
    const std::uint64_t needed = (content & (m.blank | m.comma)) | (open & quoteBefore);
    const std::uint64_t events = fieldOpen | m.cr | needed;
    // Without branches for the usual block, which holds at most one opening quote: which way
    // a branch goes here is as random as the data.
    bad |= events & (~events + 1) & ~needed & (std::uint64_t{0} - std::uint64_t{carry.awaiting});
    const std::uint64_t firstOpen = fieldOpen & (~fieldOpen + 1);
    const std::uint64_t afterFirst = events & ~((firstOpen << 1) - 1);
    bad |= afterFirst & (~afterFirst + 1) & ~needed;
    carry.awaiting =
        (carry.awaiting && events == 0 && firstOpen == 0) || (firstOpen != 0 && afterFirst == 0);
    for (std::uint64_t opens = fieldOpen & (fieldOpen - 1); opens != 0; opens &= opens - 1) {
        const std::uint64_t after = events & above(std::countr_zero(opens));
        carry.awaiting = after == 0;
        bad |= after & (~after + 1) & ~needed;
    }
    carry.inside = std::uint64_t{0} - (parity >> 63);
    carry.cr = (m.cr >> 63) != 0;
    carry.quote = (m.quote >> 63) != 0;
    carry.fieldStart = ((m.comma | lineLf | m.quote) >> 63) != 0;
    commasOutside = m.comma & outside;
    return bad;
}

// The scan with the block masks of `Block`: flattened into each entry below, so that the entry
// for wide instructions has them (and a popcount instruction) everywhere.
template <Masks (*Block)(const char*)>
inline CleanRun scanLines(std::string_view text, std::size_t from) noexcept {
    CleanRun run;
    run.end = from;
    Carry carry;
    std::size_t lineStart = from;
    std::size_t commas = 0; // outside quotes, in the line begun at lineStart
    Masks block = masksAt<Block>(text, from);
    for (std::size_t at = from; at < text.size(); at += 64) {
        const Masks next = masksAt<Block>(text, at + 64);
        std::uint64_t commasOutside = 0;
        const std::uint64_t bad = badBytes(block, next, carry, commasOutside);
        // The lines that end before the first bad byte are taken.
        const std::uint64_t taken = bad == 0 ? ~std::uint64_t{0} : (bad & (~bad + 1)) - 1;
        std::uint64_t counted = 0;
        for (std::uint64_t crs = block.cr & taken; crs != 0; crs &= crs - 1) {
            const int bit = std::countr_zero(crs);
            const std::uint64_t upTo = ~above(bit);
            commas += static_cast<std::size_t>(std::popcount(commasOutside & upTo & ~counted));
            counted = upTo;
            const std::size_t crAt = at + static_cast<std::size_t>(bit);
            run.most = std::max(run.most, crAt == lineStart ? 0 : commas + 1);
            ++run.records;
            commas = 0;
            lineStart = crAt + 2;
        }
        if (bad != 0)
            break;
        commas += static_cast<std::size_t>(std::popcount(commasOutside & ~counted));
        block = next;
    }
    run.end = std::min(lineStart, text.size());
    return run;
}

#if defined(QUILLON_WIDE_SCAN)
[[gnu::target("avx2,popcnt,bmi"), gnu::flatten]] CleanRun wideScan(std::string_view text,
                                                                   std::size_t from) noexcept {
    return scanLines<wideBlockMasks>(text, from);
}
#endif

} // namespace

CleanRun CleanCommaLines(std::string_view text, std::size_t from) noexcept {
#if defined(QUILLON_WIDE_SCAN)
    static const bool wide = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt") &&
                             __builtin_cpu_supports("bmi");
    if (wide)
        return wideScan(text, from);
#endif
    return CleanCommaLinesNarrow(text, from);
}

[[gnu::flatten]] CleanRun CleanCommaLinesNarrow(std::string_view text, std::size_t from) noexcept {
    return scanLines<blockMasks>(text, from);
}

} // namespace quillon::detail
