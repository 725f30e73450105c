// Reading the postal table into tries of folded names, and the folding that both the table's
// names and the addresses go through before they are compared.
#include "processing/address_table.h"

#include "core/line_walker.h"
#include "core/sjis.h"
#include "text/char_convert.h"
#include "text/cp932_codec.h"

#include <algorithm>
#include <array>
#include <unordered_map>

namespace quillon {

namespace {

// Turns the bytes of a postal table into one trie that holds prefectures, cities and towns under
// separate roots, and answers prefix and code lookups on it. A builder takes the lines in file
// order, since a city joins the last prefecture read and an entry the last city. It gathers edges
// in a hash table and ids in a list, then lays both out as flat arrays that the lookups only read.
// Names and searched texts must pass through the same fold map, or equal names would not meet in
// the trie.
constexpr AddressUnit kSmallKe = 0x8396; // ヶ: ケ ヵ ガ (and が) fold to it
constexpr AddressUnit kTsu = 0x8363;     // ツ: ッ folds to it
constexpr AddressUnit kGun = 0x8C53;     // 郡
constexpr AddressUnit kTown = 0x92AC;    // 町
constexpr AddressUnit kVillage = 0x91BA; // 村
// 道 is not among them, so 北海道 gets no short form and 北海 alone does not match.
constexpr std::array<AddressUnit, 3> kPrefectureSuffixes = {0x9373, 0x957B, 0x8CA7}; // 都 府 県

// Kanji numerals and their values; 十 百 千 are places, the others digits.
constexpr std::array<std::pair<AddressUnit, int>, 13> kNumerals = {{{0x815A, 0},
                                                                    {0x88EA, 1},
                                                                    {0x93F1, 2},
                                                                    {0x8E4F, 3},
                                                                    {0x8E6C, 4},
                                                                    {0x8CDC, 5},
                                                                    {0x985A, 6},
                                                                    {0x8EB5, 7},
                                                                    {0x94AA, 8},
                                                                    {0x8BE3, 9},
                                                                    {0x8F5C, 10},
                                                                    {0x9553, 100},
                                                                    {0x90E7, 1000}}};

// Knows only the ASCII digits, which is enough for folded units, as full-width digits have become
// ASCII by then.
bool isDigit(AddressUnit unit) {
    return unit >= '0' && unit <= '9';
}

// Returns -1 for a character that is no numeral, because 0 is already the value of 〇.
int numeralValue(AddressUnit unit) {
    for (const auto& [numeral, value] : kNumerals)
        if (numeral == unit)
            return value;
    return -1;
}

// The hiragana step has to come first, so that its result still goes through the merges below: が
// (0x82AA) becomes ガ (0x834B) and then ヶ, and っ becomes ッ and then ツ.
AddressUnit foldKana(AddressUnit unit) {
    if (unit >= 0x829F && unit <= 0x82F1) { // hiragana ぁ-ん to katakana ァ-ン, which skip 0x837F
        // む (0x82DE) lands on 0x837F, a trail byte that Shift-JIS does not use, so it and the kana
        // after it move up by one: む becomes ム at 0x8380.
        unit = static_cast<AddressUnit>(0x8340 + (unit - 0x829F));
        if (unit >= 0x837F)
            ++unit;
    }
    if (unit == 0x8350 || unit == 0x8395 || unit == 0x834B)
        return kSmallKe;
    if (unit == 0x8362)
        return kTsu;
    // ー ― ‐ － : the long-vowel mark and every dash read as one hyphen.
    if (unit == 0x815B || unit == 0x815C || unit == 0x815D || unit == 0x817C)
        return '-';
    return unit;
}

// The variant replacement runs before the width and kana folds, so a replaced character still
// passes through them.
AddressUnit foldDouble(AddressUnit unit, const DoubleByteTable* variants) {
    if (variants) {
        const int index = SjisToIndex(static_cast<unsigned char>(unit >> 8),
                                      static_cast<unsigned char>(unit & 0xFF));
        // The cast makes this a signed comparison, so that a negative index fails it instead of
        // being taken for a huge one. Rows before the kanji are left to the ranges below.
        if (index >= static_cast<int>(kKanjiRowsBegin) && index < kTableIndexCount) {
            const std::uint16_t target = (*variants)[static_cast<std::size_t>(index)];
            // The table keeps the lead byte in the low half, so the bytes are swapped: 0x9F88
            // becomes the unit 0x889F. A target below 256 has no trail byte and leaves the
            // character as it is.
            if (target >= 256)
                unit = static_cast<AddressUnit>((target & 0xFF) << 8 | target >> 8);
        }
    }
    if (unit >= 0x824F && unit <= 0x8258) // ０-９
        return static_cast<AddressUnit>('0' + (unit - 0x824F));
    if (unit >= 0x8260 && unit <= 0x8279) // Ａ-Ｚ
        return static_cast<AddressUnit>('A' + (unit - 0x8260));
    // Lower case goes to the same capitals as the range above, so ａ, Ａ, a and A all fold to 'A'.
    if (unit >= 0x8281 && unit <= 0x829A) // ａ-ｚ
        return static_cast<AddressUnit>('A' + (unit - 0x8281));
    return foldKana(unit);
}

// Half-width katakana as their full-width forms, plain and with ﾞ or ﾟ, as the width
// conversion writes them; 0 where there is no such form.
struct HalfKana {
    std::array<AddressUnit, 256> plain{};
    std::array<AddressUnit, 256> voiced{};
    std::array<AddressUnit, 256> semiVoiced{};
};

// Any result that is not exactly one double-byte character gives 0. That is how a kana and a sound
// mark that do not combine are told from a pair that does.
AddressUnit fullWidthOf(std::string_view halfWidth) {
    const std::string full = ConvertedChars(CharConversion::KanaToZen, halfWidth);
    if (full.size() != 2)
        return 0;
    return static_cast<AddressUnit>(static_cast<unsigned char>(full[0]) << 8 |
                                    static_cast<unsigned char>(full[1]));
}

const HalfKana& halfKana() {
    // Built on the first call and only read afterwards; the language makes the initialisation of a
    // local static happen once even when several threads arrive together.
    static const HalfKana table = [] {
        HalfKana t;
        // Only the half-width katakana bytes are filled in; the other entries stay 0, which reads
        // as "no such form".
        for (unsigned b = 0xA1; b <= 0xDF; ++b) {
            const char c = static_cast<char>(b);
            t.plain[b] = fullWidthOf(std::string_view(&c, 1));
            const char v[2] = {c, '\xDE'};
            t.voiced[b] = fullWidthOf(std::string_view(v, 2));
            const char s[2] = {c, '\xDF'};
            t.semiVoiced[b] = fullWidthOf(std::string_view(s, 2));
        }
        return t;
    }();
    return table;
}

} // namespace

// Works in two passes: the first folds every 16-bit value by itself, the second copies finished
// results onto the IBM extension codes, so the passes cannot change places.
std::vector<AddressUnit> MakeFoldMap(const DoubleByteTable* variants) {
    // One entry for each value an AddressUnit can take, so that a lookup by lead and trail byte
    // needs no range check.
    std::vector<AddressUnit> map(std::size_t{1} << 16);
    for (std::size_t code = 0; code < map.size(); ++code)
        map[code] = foldDouble(static_cast<AddressUnit>(code), variants);
    // The IBM extension kanji (0xFA40-0xFC4B, 髙 as 0xFBFC) are the NEC-selected ones
    // (0xED40-0xEEFC) under other codes, which neither the variant table nor the steps' lead
    // bytes reach: each folds as its twin, whose variant the table names.
    std::u16string text;
    // Pairs of decoded character and code, sorted by character below so that the second loop can
    // find a twin by binary search.
    std::vector<std::pair<char16_t, AddressUnit>> selected;
    for (unsigned code = 0xED40; code <= 0xEEFC; ++code) {
        const char bytes[2] = {static_cast<char>(code >> 8), static_cast<char>(code & 0xFF)};
        DecodeCp932(std::string_view(bytes, 2), text);
        // Both loops run over every number in their range, including ones that are no character.
        // Requiring one decoded unit outside the 256 values from kByteEscapeBase keeps those out
        // of the twins.
        if (text.size() == 1 && (text[0] < kByteEscapeBase || text[0] > kByteEscapeBase + 0xFF))
            selected.emplace_back(text[0], static_cast<AddressUnit>(code));
    }
    std::sort(selected.begin(), selected.end());
    for (unsigned code = 0xFA40; code <= 0xFC4B; ++code) {
        const char bytes[2] = {static_cast<char>(code >> 8), static_cast<char>(code & 0xFF)};
        DecodeCp932(std::string_view(bytes, 2), text);
        if (text.size() != 1)
            continue;
        // With 0 as its second part the key sorts before each listed pair of the same character,
        // so the search lands on the lowest code that character has.
        const auto twin = std::lower_bound(selected.begin(), selected.end(),
                                           std::pair<char16_t, AddressUnit>(text[0], 0));
        if (twin != selected.end() && twin->first == text[0])
            map[code] = map[twin->second];
    }
    return map;
}

// Builds a whole map of 65,536 entries for a single text. For many texts, make the map once and
// call the other overload.
void FoldAddress(std::string_view text, const DoubleByteTable* variants, FoldedText& out) {
    FoldAddress(text, MakeFoldMap(variants), out);
}

// Goes through the text once, one unit per character that is not a blank. `doubles` must cover
// every 16-bit value, as it is indexed by lead and trail byte unchecked. For "a 1" the units are
// 'A' and '1' and the starts 0, 2 and 3.
void FoldAddress(std::string_view text, std::span<const AddressUnit> doubles, FoldedText& out) {
    out.units.clear();
    out.starts.clear();
    const HalfKana& kana = halfKana();
    const std::size_t n = text.size();
    for (std::size_t i = 0; i < n;) {
        const auto b = static_cast<unsigned char>(text[i]);
        const std::size_t start = i;
        AddressUnit unit = b;
        // A blank yields neither a unit nor a start, so names match across it, while the starts of
        // later units still count its byte.
        if (b == ' ' || b == '\t') {
            ++i;
            continue;
        }
        // The pair test comes first because a trail byte can have the value of a letter or a
        // half-width kana. A lead byte at the end of the text, or before a byte that is no trail
        // byte, falls through and stands for itself.
        if (sjis::isLeadByte(b) && i + 1 < n &&
            sjis::isTrailByte(static_cast<unsigned char>(text[i + 1]))) {
            unit = static_cast<AddressUnit>(b << 8 | static_cast<unsigned char>(text[i + 1]));
            i += 2;
            if (unit == 0x8140) // full-width blank
                continue;
            unit = doubles[unit];
        } else if (b >= 0xA1 && b <= 0xDF) {
            ++i;
            // At the end of the text 0 stands for the next byte, which matches neither sound mark.
            const auto next = i < n ? static_cast<unsigned char>(text[i]) : 0;
            // A sound mark is taken together with its kana only if the two have a joint form; the
            // pair is then one unit that starts at the kana. Otherwise the mark stays in the text
            // and is read in the next round.
            if (next == 0xDE && kana.voiced[b] != 0) {
                unit = kana.voiced[b];
                ++i;
            } else if (next == 0xDF && kana.semiVoiced[b] != 0) {
                unit = kana.semiVoiced[b];
                ++i;
            } else if (kana.plain[b] != 0) {
                unit = kana.plain[b];
            }
            // The full-width form still needs the kana merges, so that half-width ｯ meets ツ just
            // as ッ does.
            unit = foldKana(unit);
        } else {
            ++i;
            if (b >= 'a' && b <= 'z')
                unit = static_cast<AddressUnit>(b - 'a' + 'A');
        }
        out.units.push_back(unit);
        out.starts.push_back(static_cast<std::uint32_t>(start));
    }
    // The closing entry lets the bytes of unit i be taken as starts[i] to starts[i + 1] for the
    // last unit too; blanks dropped after a unit fall inside its range.
    out.starts.push_back(static_cast<std::uint32_t>(n));
}

// Tests for 0 or more rather than for a positive value, because 〇 counts as a numeral.
bool IsKanjiNumeral(AddressUnit unit) noexcept {
    return numeralValue(unit) >= 0;
}

// The first unit decides the reading: an ASCII digit means that all must be ASCII digits,
// otherwise all must be kanji numerals. A mix such as 2十 gives -1, as does an empty or overlong
// range.
long KanjiNumberValue(std::span<const AddressUnit> units, std::size_t from, std::size_t to) {
    if (from >= to || to > units.size())
        return -1;
    if (units[from] >= '0' && units[from] <= '9') {
        long value = 0;
        for (std::size_t i = from; i < to; ++i) {
            // Checking before the multiplication keeps the value at 999,999,999 or less, which
            // fits even a 32-bit long; a longer number gives -1.
            if (units[i] < '0' || units[i] > '9' || value > 99999999)
                return -1;
            value = value * 10 + (units[i] - '0');
        }
        return value;
    }
    // A first pass rejects anything that is no numeral and notes whether 十, 百 or 千 occurs, so the
    // loops below can use the values unchecked.
    bool places = false;
    for (std::size_t i = from; i < to; ++i) {
        const int v = numeralValue(units[i]);
        if (v < 0)
            return -1;
        places = places || v >= 10;
    }
    long value = 0;
    if (!places) { // 二〇三: digit by digit
        for (std::size_t i = from; i < to && value <= 99999999; ++i)
            value = value * 10 + numeralValue(units[i]);
        return value;
    }
    long digit = -1; // the digit waiting for its place
    // For 三十六, 三 waits, 十 adds 3 × 10 and clears it, and 六 is left over to be added at the end:
    // 36. A place with no digit before it counts once, so 百二十 is 100 + 20.
    for (std::size_t i = from; i < to; ++i) {
        const int v = numeralValue(units[i]);
        if (v >= 10) {
            value += (digit < 0 ? 1 : digit) * v;
            digit = -1;
        } else {
            if (digit >= 0)
                return -1; // two digits without a place between them
            digit = v;
        }
    }
    return value + (digit < 0 ? 0 : digit);
}

// Goes through the places from 千 down and leaves out 一 before a place name: 11 gives 十一, 20 gives
// 二十, 1100 gives 千百.
void AppendKanjiNumber(std::string& out, long value) {
    static constexpr const char* kDigits[] = {"",         "\x88\xEA", "\x93\xF1", "\x8E\x4F",
                                              "\x8E\x6C", "\x8C\xDC", "\x98\x5A", "\x8E\xB5",
                                              "\x94\xAA", "\x8B\xE3"};
    static constexpr const char* kPlaces[] = {"\x90\xE7", "\x95\x53", "\x8F\x5C"}; // 千 百 十
    // Four places are all the names here can write, and zero would come out empty, so other values
    // are appended in ASCII digits.
    if (value <= 0 || value > 9999) {
        out += std::to_string(value);
        return;
    }
    long place = 1000;
    for (const char* name : kPlaces) {
        const long digit = value / place % 10;
        if (digit > 1)
            out += kDigits[digit];
        if (digit > 0)
            out += name;
        place /= 10;
    }
    // The last digit has no place name and keeps its 一; for 0 the empty string is appended, so 20
    // ends after 十.
    out += kDigits[value % 10];
}

// Builds a table from the lines of its file.
class AddressTableBuilder {
public:
    // `bytes` bounds the names' bytes: the views of m_townNames stay valid as m_names never
    // grows beyond it.
    AddressTableBuilder(const DoubleByteTable* variants, std::size_t bytes) : m_variants(variants) {
        m_table = std::make_shared<AddressTable>();
        m_table->m_names.reserve(bytes);
        if (variants)
            m_table->m_variants = std::make_unique<DoubleByteTable>(*variants);
        m_table->m_foldMap = MakeFoldMap(variants);
        // This must be the first node made: it gets number 0, which child() returns for "no such
        // child", and that works only because no edge leads to the root.
        m_table->m_prefectureRoot = newNode();
        m_table->m_countryCityRoot = newNode();
    }

    // Accepts "P", "C" or a seven-digit code, then a tab and a name; a code line may have a second
    // tab and a "B". Other lines are passed over, among them the empty piece between CR and LF.
    void line(std::string_view text) {
        const std::size_t tab = text.find('\t');
        if (tab == std::string_view::npos)
            return;
        const std::string_view head = text.substr(0, tab);
        std::string_view rest = text.substr(tab + 1);
        if (head == "P")
            addPrefecture(rest);
        else if (head == "C")
            addCity(rest);
        else if (head.size() == 7 &&
                 std::all_of(head.begin(), head.end(), [](char c) { return c >= '0' && c <= '9'; }))
            addEntry(head, rest);
    }

    // Call it once, after the last line: it moves out or frees the working containers, so the
    // builder cannot take lines afterwards.
    std::shared_ptr<const AddressTable> finish();

private:
    // The parts of finish(), in the order it takes them.
    void addAreaBusinesses();
    void layOutIds();
    void layOutEdges();
    void layOutCodes();

    const DoubleByteTable* m_variants;
    // Handed out only by finish(); until then the builder writes to it directly as a friend.
    std::shared_ptr<AddressTable> m_table;
    // (node << 16 | unit) + 1 -> child, open-addressed: the table's 700,000 edges would cost a
    // node allocation each in a std::unordered_map.
    std::vector<std::pair<std::uint64_t, std::uint32_t>> m_children =
        std::vector<std::pair<std::uint64_t, std::uint32_t>>(std::size_t{1} << 16);
    // Edges in m_children. It decides when the table grows and later gives the size of the edge
    // arrays, so it must rise exactly once per new slot.
    std::size_t m_edges = 0;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> m_nodeIds; // (node, id)
    // Grows with newNode(), so its index is the node number.
    std::vector<bool> m_shortForm;
    std::uint32_t m_nodes = 0;
    FoldedText m_folded;
    std::vector<AddressUnit> m_digits; // a town's name with its numbers in digits
    std::unordered_map<std::string_view, std::uint32_t> m_townNames; // name -> offset in m_names
    std::vector<std::uint32_t> m_businesses; // business entries, held back until every area's
    std::vector<std::uint64_t>
        m_areaTowns; // (city, name offset) of area entries, sorted at the end

    // Numbers run on without gaps across all roots, which lets the finished arrays be indexed by
    // node.
    std::uint32_t newNode() {
        m_shortForm.push_back(false);
        return m_nodes++;
    }

    // Follows the edges that exist, makes the missing ones and notes `id` at the last node, which
    // it returns. Names with a common beginning share its nodes. An empty name adds no id, so a
    // root never names anything.
    std::uint32_t insert(std::uint32_t root, std::span<const AddressUnit> units, std::uint32_t id) {
        std::uint32_t node = root;
        for (const AddressUnit unit : units) {
            auto& slot = findSlot((std::uint64_t{node} << 16 | unit) + 1);
            if (slot.first != 0) {
                node = slot.second;
            } else {
                // The 1 added to the key keeps it from being 0, the mark of an empty slot, for
                // node 0 and unit 0.
                slot = {(std::uint64_t{node} << 16 | unit) + 1, newNode()};
                // Read before grow(), which replaces the vector that `slot` refers to.
                node = slot.second;
                if (++m_edges * 2 > m_children.size())
                    grow();
            }
        }
        if (node != root)
            m_nodeIds.emplace_back(node, id);
        return node;
    }

    // Returns the slot that holds `key`, or the empty one where it belongs, which the caller then
    // fills. The mask needs a size that is a power of two, and the probing ends only because at
    // least half the slots are kept free.
    std::pair<std::uint64_t, std::uint32_t>& findSlot(std::uint64_t key) {
        const std::size_t mask = m_children.size() - 1;
        std::size_t i = (key * 0x9E3779B97F4A7C15ULL) >> 20 & mask;
        while (m_children[i].first != 0 && m_children[i].first != key)
            i = (i + 1) & mask;
        return m_children[i];
    }

    // After the swap m_children is the empty vector of double size and `old` has the slots. Each
    // is placed anew, since its position depends on the size.
    void grow() {
        std::vector<std::pair<std::uint64_t, std::uint32_t>> old(m_children.size() * 2);
        old.swap(m_children);
        for (const auto& slot : old)
            if (slot.first != 0)
                findSlot(slot.first) = slot;
    }

    // Names are stored end to end without a separator, so the caller has to keep the size along
    // with the offset.
    std::uint32_t addName(std::string_view name) {
        const auto offset = static_cast<std::uint32_t>(m_table->m_names.size());
        m_table->m_names.append(name);
        return offset;
    }

    // The prefecture gets a root of its own for its cities, while its name goes under the common
    // prefecture root.
    void addPrefecture(std::string_view name) {
        const auto id = static_cast<std::uint32_t>(m_table->m_prefectures.size());
        m_table->m_prefectures.push_back(
            {addName(name), static_cast<std::uint16_t>(name.size()), newNode()});
        FoldAddress(name, m_table->m_foldMap, m_folded);
        insert(m_table->m_prefectureRoot, m_folded.units, id);
        const std::vector<AddressUnit>& u = m_folded.units;
        // More than two units leaves a short form of at least two: 京都府 is also entered as 京都.
        if (u.size() > 2 && std::find(kPrefectureSuffixes.begin(), kPrefectureSuffixes.end(),
                                      u.back()) != kPrefectureSuffixes.end()) {
            const std::uint32_t node =
                insert(m_table->m_prefectureRoot, std::span(u).first(u.size() - 1), id);
            m_shortForm[node] = true;
        }
    }

    void addCity(std::string_view name) {
        // A city line before the first prefecture has nothing to belong to and is dropped.
        if (m_table->m_prefectures.empty())
            return;
        const auto prefecture = static_cast<std::uint32_t>(m_table->m_prefectures.size() - 1);
        const auto id = static_cast<std::uint32_t>(m_table->m_cities.size());
        m_table->m_cities.push_back(
            {prefecture, addName(name), static_cast<std::uint16_t>(name.size()), newNode()});
        FoldAddress(name, m_table->m_foldMap, m_folded);
        const std::vector<AddressUnit> units = m_folded.units;
        const std::uint32_t prefectureRoot = m_table->m_prefectures[prefecture].cityRoot;
        // Entered twice, so that a city can be looked up within its prefecture or, when the text
        // names none, in the whole country.
        insert(prefectureRoot, units, id);
        insert(m_table->m_countryCityRoot, units, id);
        // Addresses often leave out the 郡: its towns and villages are found without it too (but
        // not 郡山市, whose name begins with the character).
        // Only a 郡 followed by a town or village (町, 村) of its own is one: 小郡市 has none.
        const auto gun = std::find(units.begin() + 1, units.end(), kGun);
        // The distance counts the 郡 itself, so more than 2 means a name of at least one character
        // before the closing 町 or 村. In 余市郡余市町 it is 4, and 余市町 is entered as well.
        if (units.size() > 1 && gun != units.end() && units.end() - gun > 2 &&
            (units.back() == kTown || units.back() == kVillage)) {
            const std::span<const AddressUnit> bare(gun + 1, units.end());
            insert(prefectureRoot, bare, id);
            insert(m_table->m_countryCityRoot, bare, id);
        }
    }

    // Every entry after the first city line is stored and can be found by its code; only one with
    // a town can also be found by name.
    void addEntry(std::string_view code, std::string_view rest) {
        if (m_table->m_cities.empty())
            return;
        const std::size_t tab = rest.find('\t');
        const std::string_view town = rest.substr(0, tab);
        const bool business = tab != std::string_view::npos && rest.substr(tab + 1) == "B";
        const auto city = static_cast<std::uint16_t>(m_table->m_cities.size() - 1);
        std::uint32_t begin = 0;
        if (!town.empty()) {
            // Equal names share one offset, even across cities, so comparing townBegin is enough
            // to compare towns. addAreaBusinesses() relies on that.
            const auto found = m_townNames.find(town);
            if (found != m_townNames.end()) {
                begin = found->second;
            } else {
                begin = addName(town);
                // The key must view m_names, not `town`, which points into the caller's bytes.
                m_townNames.emplace(std::string_view(m_table->m_names).substr(begin, town.size()),
                                    begin);
            }
        }
        const auto id = static_cast<std::uint32_t>(m_table->m_entries.size());
        std::uint32_t value = 0;
        // Leading zeros vanish in the number, 0600001 becoming 600001, so a code to look up has to
        // be converted in the same way.
        for (const char c : code)
            value = value * 10 + static_cast<std::uint32_t>(c - '0');
        m_table->m_entries.push_back(
            {value, city, business, false, begin, static_cast<std::uint16_t>(town.size())});
        if (town.empty())
            return;
        // A business's town joins the towns only when an area entry of its city has that name:
        // the others are streets and buildings, found through the code alone.
        if (business) {
            m_businesses.push_back(id);
            return;
        }
        // The city is in the high half and the name's offset in the low half, the same key that
        // addAreaBusinesses() searches for.
        m_areaTowns.push_back(std::uint64_t{city} << 32 | begin);
        addTown(id);
    }

    // Enters the folded name under the city's root and, if it has kanji numerals that form a
    // number, a second form with digits, both for the same id.
    void addTown(std::uint32_t id) {
        PostalEntry& e = m_table->m_entries[id];
        e.listed = true;
        FoldAddress(m_table->townName(e), m_table->m_foldMap, m_folded);
        const std::uint32_t root = m_table->m_cities[e.city].townRoot;
        insert(root, m_folded.units, id);
        // A town's name in kanji numerals is often written in digits (北十条西 as 北10条西).
        std::vector<AddressUnit>& digits = m_digits;
        digits.clear();
        bool changed = false;
        const std::vector<AddressUnit>& u = m_folded.units;
        for (std::size_t i = 0; i < u.size();) {
            std::size_t j = i;
            while (j < u.size() && IsKanjiNumeral(u[j]))
                ++j;
            // A run without a value gives up only its first character and is tried again from the
            // next: 一二十 is no number, so 一 is kept and 二十 becomes 20.
            const long number = j > i ? KanjiNumberValue(u, i, j) : -1;
            if (number < 0) {
                digits.push_back(u[i]);
                ++i;
                continue;
            }
            for (const char c : std::to_string(number))
                digits.push_back(static_cast<AddressUnit>(c));
            changed = true;
            i = j;
        }
        if (changed)
            insert(root, digits, id);
    }
};

std::shared_ptr<const AddressTable> AddressTableBuilder::finish() {
    // Has to come first, as it can still add nodes, edges and ids, which the layouts below count
    // and then free.
    addAreaBusinesses();
    m_table->m_shortForm = std::move(m_shortForm);
    layOutIds();
    layOutEdges();
    layOutCodes();
    m_table->m_names.shrink_to_fit();
    m_table->m_entries.shrink_to_fit();
    return m_table;
}

// Each business entry whose city and town an area entry also has is added as a town too.
void AddressTableBuilder::addAreaBusinesses() {
    const AddressTable& t = *m_table;
    std::sort(m_areaTowns.begin(), m_areaTowns.end());
    for (const std::uint32_t id : m_businesses) {
        const PostalEntry& e = t.m_entries[id];
        if (std::binary_search(m_areaTowns.begin(), m_areaTowns.end(),
                               std::uint64_t{e.city} << 32 | e.townBegin))
            addTown(id);
    }
}

// Ids by node, each node's in the order they came, without repeats (a repeat comes right after
// its first: a name and its other form that fold alike). Counting sorts, as a sort of the
// 700,000 pairs would cost more than all the rest of the reading.
void AddressTableBuilder::layOutIds() {
    AddressTable& t = *m_table;
    // Counts go in one place further on, so that the running sum turns them into starts: 2, 0 and
    // 1 ids give 0, 2, 2, 3.
    std::vector<std::uint32_t> first(m_nodes + 1, 0);
    for (const auto& nodeId : m_nodeIds)
        ++first[nodeId.first + 1];
    for (std::uint32_t n = 0; n < m_nodes; ++n)
        first[n + 1] += first[n];
    std::vector<std::uint32_t> ids(m_nodeIds.size());
    {
        // A copy serves as the write positions, because `first` is needed unchanged to find each
        // node's range below.
        std::vector<std::uint32_t> next(first.begin(), first.end() - 1);
        for (const auto& [node, id] : m_nodeIds)
            ids[next[node]++] = id;
    }
    std::vector<std::pair<std::uint32_t, std::uint32_t>>().swap(m_nodeIds);
    // The starts are counted again, since leaving out repeats moves the ids that follow.
    t.m_firstId.assign(m_nodes + 1, 0);
    t.m_ids.reserve(ids.size());
    for (std::uint32_t n = 0; n < m_nodes; ++n) {
        for (std::uint32_t k = first[n]; k < first[n + 1]; ++k)
            if (k == first[n] || ids[k] != ids[k - 1])
                t.m_ids.push_back(ids[k]);
        t.m_firstId[n + 1] = static_cast<std::uint32_t>(t.m_ids.size());
    }
}

// Edges by parent, each parent's in unit order.
void AddressTableBuilder::layOutEdges() {
    AddressTable& t = *m_table;
    t.m_firstEdge.assign(m_nodes + 1, 0);
    for (const auto& [key, childNode] : m_children)
        if (key != 0)
            ++t.m_firstEdge[static_cast<std::size_t>((key - 1) >> 16) + 1];
    for (std::uint32_t n = 0; n < m_nodes; ++n)
        t.m_firstEdge[n + 1] += t.m_firstEdge[n];
    t.m_edgeUnit.resize(m_edges);
    t.m_edgeChild.resize(m_edges);
    {
        std::vector<std::uint32_t> next(t.m_firstEdge.begin(), t.m_firstEdge.end() - 1);
        for (const auto& [key, childNode] : m_children) {
            if (key == 0)
                continue;
            const std::uint32_t at = next[static_cast<std::size_t>((key - 1) >> 16)]++;
            t.m_edgeUnit[at] = static_cast<AddressUnit>((key - 1) & 0xFFFF);
            t.m_edgeChild[at] = childNode;
        }
    }
    std::vector<std::pair<std::uint64_t, std::uint32_t>>().swap(m_children);
    std::vector<std::pair<AddressUnit, std::uint32_t>> children;
    for (std::uint32_t n = 0; n < m_nodes; ++n) {
        const std::uint32_t begin = t.m_firstEdge[n];
        const std::uint32_t end = t.m_firstEdge[n + 1];
        if (end - begin < 2)
            continue;
        children.clear();
        for (std::uint32_t k = begin; k < end; ++k)
            children.emplace_back(t.m_edgeUnit[k], t.m_edgeChild[k]);
        // The hash table yields edges in no useful order, but child() searches by halves. Units
        // differ within one parent, so the child number never decides the order.
        std::sort(children.begin(), children.end());
        for (std::uint32_t k = begin; k < end; ++k) {
            t.m_edgeUnit[k] = children[k - begin].first;
            t.m_edgeChild[k] = children[k - begin].second;
        }
    }
}

// Codes in order, entries of one code in table order.
void AddressTableBuilder::layOutCodes() {
    AddressTable& t = *m_table;
    t.m_byCode.resize(t.m_entries.size());
    for (std::uint32_t i = 0; i < t.m_byCode.size(); ++i)
        t.m_byCode[i] = i;
    // The sort must be stable: the ids start out in table order, and entries with equal codes have
    // to stay in it.
    std::stable_sort(t.m_byCode.begin(), t.m_byCode.end(), [&](std::uint32_t a, std::uint32_t b) {
        return t.m_entries[a].code < t.m_entries[b].code;
    });
    // Runs parallel to m_byCode, so a range of positions found here is also the range of ids
    // there.
    t.m_codes.reserve(t.m_byCode.size());
    for (const std::uint32_t id : t.m_byCode)
        t.m_codes.push_back(t.m_entries[id].code);
}

// The names are copied into the table, so `bytes` need not outlive the call.
std::shared_ptr<const AddressTable> AddressTable::FromBytes(std::string_view bytes,
                                                            const DoubleByteTable* variants) {
    AddressTableBuilder builder(variants, bytes.size());
    // The converter ends every line with CR LF; a lone LF or CR ends one too, as for any text.
    for (std::size_t at = 0; at < bytes.size();) {
        // Without a final LF the line ends at the end of the bytes, and `at` then steps past it
        // and ends the loop.
        const std::size_t end = std::min(bytes.find('\n', at), bytes.size());
        std::string_view line = bytes.substr(at, end - at);
        for (std::size_t cr; (cr = line.find('\r')) != std::string_view::npos;) {
            builder.line(line.substr(0, cr));
            line.remove_prefix(cr + 1);
        }
        builder.line(line);
        at = end + 1;
    }
    return builder.finish();
}

ReadStatus AddressTable::Load(const std::string& path, const DoubleByteTable* variants,
                              std::shared_ptr<const AddressTable>& table) {
    table.reset();
    std::string bytes;
    const ReadStatus status = ReadRegularFile(path, bytes);
    if (status != ReadStatus::Ok)
        return status;
    table = FromBytes(bytes, variants);
    return ReadStatus::Ok;
}

// The index is not checked, and the view is valid only as long as the table lives.
std::string_view AddressTable::prefectureName(std::uint32_t prefecture) const {
    const Prefecture& p = m_prefectures[prefecture];
    return std::string_view(m_names).substr(p.nameBegin, p.nameSize);
}

std::string_view AddressTable::cityName(std::uint32_t city) const {
    const City& c = m_cities[city];
    return std::string_view(m_names).substr(c.nameBegin, c.nameSize);
}

// A binary search among the node's edges; the extra last entry of m_firstEdge makes node + 1 valid
// for the last node too.
std::uint32_t AddressTable::child(std::uint32_t node, AddressUnit unit) const {
    const auto first = m_edgeUnit.begin() + m_firstEdge[node];
    const auto last = m_edgeUnit.begin() + m_firstEdge[node + 1];
    const auto found = std::lower_bound(first, last, unit);
    if (found == last || *found != unit)
        return 0; // node 0 is the prefectures' root, never anyone's child
    return m_edgeChild[static_cast<std::size_t>(found - m_edgeUnit.begin())];
}

// Empty for a node that is only passed through on the way to longer names.
AddressTable::Ids AddressTable::idsOf(std::uint32_t node) const {
    return Ids(m_ids).subspan(m_firstId[node], m_firstId[node + 1] - m_firstId[node]);
}

// Notes each node with ids on the way down, then lists them backwards. For 京都府京都市 that gives 京都府
// with length 3, then 京都 with length 2 marked as a short form. The walk ends at a missing edge, at
// the end of the text or after kMost names.
AddressTable::HitList AddressTable::walk(std::uint32_t root, std::span<const AddressUnit> units,
                                         std::size_t from) const {
    std::array<std::pair<std::size_t, std::uint32_t>, HitList::kMost> found;
    std::size_t count = 0;
    std::uint32_t node = root;
    for (std::size_t i = from; i < units.size() && count < found.size(); ++i) {
        node = child(node, units[i]);
        if (node == 0)
            break;
        if (m_firstId[node + 1] != m_firstId[node])
            found[count++] = {i + 1 - from, node};
    }
    HitList hits;
    for (std::size_t k = count; k-- > 0;) {
        hits.shortForm[hits.size] = m_shortForm[found[k].second];
        hits.hits[hits.size++] = {found[k].first, idsOf(found[k].second)};
    }
    return hits;
}

AddressTable::HitList AddressTable::prefectures(std::span<const AddressUnit> units,
                                                std::size_t from) const {
    return walk(m_prefectureRoot, units, from);
}

AddressTable::HitList AddressTable::cities(std::uint32_t prefecture,
                                           std::span<const AddressUnit> units,
                                           std::size_t from) const {
    return walk(prefecture == kAnyPrefecture ? m_countryCityRoot
                                             : m_prefectures[prefecture].cityRoot,
                units, from);
}

// Keeps only the latest name passed, which is the longest. With towns 鶴沼 and 鶴沼第1, the text 鶴沼第12
// gives 鶴沼; with no match the hit has length 0 and tests false.
AddressTable::Hit AddressTable::town(std::uint32_t city, std::span<const AddressUnit> units,
                                     std::size_t from) const {
    std::uint32_t node = m_cities[city].townRoot;
    Hit hit;
    for (std::size_t i = from; i < units.size(); ++i) {
        node = child(node, units[i]);
        if (node == 0)
            break;
        // A name that ends in a digit ends there only if the text's number does (鶴沼第１ is
        // not the start of 鶴沼第12).
        const bool cutsNumber = isDigit(units[i]) && i + 1 < units.size() && isDigit(units[i + 1]);
        if (m_firstId[node + 1] != m_firstId[node] && !cutsNumber)
            hit = {i + 1 - from, idsOf(node)};
    }
    return hit;
}

// Equal codes lie next to each other, so the answer is a view into m_byCode without copying; an
// unknown code gives an empty one.
AddressTable::Ids AddressTable::entriesOfCode(std::uint32_t code) const {
    const auto range = std::equal_range(m_codes.begin(), m_codes.end(), code);
    return Ids(m_byCode).subspan(static_cast<std::size_t>(range.first - m_codes.begin()),
                                 static_cast<std::size_t>(range.second - range.first));
}

std::size_t AddressTable::memoryBytes() const noexcept {
    return m_names.capacity() + m_prefectures.capacity() * sizeof(Prefecture) +
           (m_codes.capacity() + m_foldMap.capacity() / 2) * sizeof(std::uint32_t) +
           m_cities.capacity() * sizeof(City) + m_entries.capacity() * sizeof(PostalEntry) +
           (m_byCode.capacity() + m_firstId.capacity() + m_ids.capacity() + m_firstEdge.capacity() +
            m_edgeChild.capacity()) *
               sizeof(std::uint32_t) +
           m_edgeUnit.capacity() * sizeof(AddressUnit) + m_shortForm.capacity() / 8 +
           (m_variants ? sizeof(DoubleByteTable) : 0);
}

} // namespace quillon
