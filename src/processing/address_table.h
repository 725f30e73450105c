// The postal table "Postal.txt" read once into tries of folded names: prefectures, the cities of
// each prefecture (and of the whole country), the towns of each city, and the postal codes.
#pragma once

#include "core/whole_file.h"
#include "processing/conversion_table.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quillon {

inline constexpr std::string_view kPostalFileName = "Postal.txt";

/// One character of a folded text: a single byte as itself (letters in upper case), a double-byte
/// character as lead × 256 + trail after its width, kana and variant forms are folded.
using AddressUnit = std::uint16_t;

/// A text folded for comparison: blanks dropped, full-width digits and letters as ASCII, half-width
/// katakana and hiragana as full-width katakana, ヶ ヵ ケ ガ as one, ッ as ツ, every hyphen, dash
/// and long-vowel mark as '-', variant kanji by the variant table. starts[i] is the byte offset in
/// the text where unit i begins; starts has one more entry, the text's size.
struct FoldedText {
    std::vector<AddressUnit> units;
    std::vector<std::uint32_t> starts;
};

/// Folds `text` into `out` (reusing its buffers); `variants` may be null (no variant folding).
void FoldAddress(std::string_view text, const DoubleByteTable* variants, FoldedText& out);
/// As above, with the folded form of every double-byte code lead × 256 + trail in `doubles`
/// (MakeFoldMap), which makes folding one lookup per character.
void FoldAddress(std::string_view text, std::span<const AddressUnit> doubles, FoldedText& out);
/// The folded form of every double-byte code, by `variants` (may be null).
std::vector<AddressUnit> MakeFoldMap(const DoubleByteTable* variants);

/// One postal code's entry: the city and town it stands for.
struct PostalEntry {
    std::uint32_t code;      ///< seven digits as a number
    std::uint16_t city;      ///< index of the city
    bool business;           ///< the code of one business, not of an area
    bool listed;             ///< its town is found among the city's towns (a business's "town"
                             ///< may be a street, 烏丸通四条下る, that no area entry names)
    std::uint32_t townBegin; ///< the town's name in the table's name bytes ("" for the whole city)
    std::uint16_t townSize;
};

/// The postal table, read only once it is built: any number of threads may match against it.
class AddressTable {
public:
    /// The ids one name stands for (entries of a town, cities of a name, one prefecture).
    using Ids = std::span<const std::uint32_t>;
    /// A name found at the start of a folded text: how many units it takes, and what it names.
    struct Hit {
        std::size_t length = 0;
        Ids ids;
        explicit operator bool() const noexcept { return length != 0; }
    };
    /// The names found along one walk, longest first; a text names at most a few.
    struct HitList {
        static constexpr std::size_t kMost = 8;
        std::array<Hit, kMost> hits{};
        std::array<bool, kMost> shortForm{}; ///< a prefecture's name without 都府県
        std::size_t size = 0;
        const Hit* begin() const noexcept { return hits.data(); }
        const Hit* end() const noexcept { return hits.data() + size; }
    };

    /// Reads the table file at `path` into `table`, folding every name by `variants` (may be
    /// null); returns Ok, or how the reading failed with `table` null. Lines that are not table
    /// lines are skipped.
    static ReadStatus Load(const std::string& path, const DoubleByteTable* variants,
                           std::shared_ptr<const AddressTable>& table);
    /// The table of the file bytes `bytes`, as Load reads them.
    static std::shared_ptr<const AddressTable> FromBytes(std::string_view bytes,
                                                         const DoubleByteTable* variants);

    /// The variant table the names were folded by (an address must be folded by it too); may be
    /// null.
    const DoubleByteTable* variants() const noexcept { return m_variants.get(); }
    /// Folds `text` into `out` as the names were folded.
    void fold(std::string_view text, FoldedText& out) const { FoldAddress(text, m_foldMap, out); }

    std::size_t prefectureCount() const noexcept { return m_prefectures.size(); }
    std::size_t cityCount() const noexcept { return m_cities.size(); }
    std::size_t entryCount() const noexcept { return m_entries.size(); }

    std::string_view prefectureName(std::uint32_t prefecture) const;
    std::string_view cityName(std::uint32_t city) const;
    std::uint32_t cityPrefecture(std::uint32_t city) const { return m_cities[city].prefecture; }
    const PostalEntry& entry(std::uint32_t id) const { return m_entries[id]; }
    std::string_view townName(const PostalEntry& entry) const {
        return std::string_view(m_names).substr(entry.townBegin, entry.townSize);
    }

    /// The prefectures whose names (or, for the ones ending in 都, 府 or 県, whose names without
    /// that last character) `units` begins with at `from`, longest first; each hit's ids are
    /// prefecture indexes, and its shortForm tells whether it was the name without 都府県.
    HitList prefectures(std::span<const AddressUnit> units, std::size_t from) const;
    /// The cities of `prefecture` (or of every prefecture, for kAnyPrefecture) whose names, or
    /// names without their 郡, `units` begins with at `from`, longest first; ids are city indexes.
    HitList cities(std::uint32_t prefecture, std::span<const AddressUnit> units,
                   std::size_t from) const;
    /// The longest town of `city` that `units` begins with at `from`; ids are its entries (one
    /// per code). A town's name with kanji numerals also matches with the numbers in digits.
    Hit town(std::uint32_t city, std::span<const AddressUnit> units, std::size_t from) const;
    /// The entries of `code`, in table order.
    Ids entriesOfCode(std::uint32_t code) const;

    /// Bytes the table holds, as its containers count them.
    std::size_t memoryBytes() const noexcept;

    static constexpr std::uint32_t kAnyPrefecture = 0xFFFFFFFF;

private:
    struct City {
        std::uint32_t prefecture;
        std::uint32_t nameBegin;
        std::uint16_t nameSize;
        std::uint32_t townRoot; // trie node of its towns
    };
    struct Prefecture {
        std::uint32_t nameBegin;
        std::uint16_t nameSize;
        std::uint32_t cityRoot; // trie node of its cities
    };
    std::unique_ptr<DoubleByteTable> m_variants;
    std::string m_names; // every prefecture, city and town name end to end
    std::vector<Prefecture> m_prefectures;
    std::vector<City> m_cities;
    std::vector<PostalEntry> m_entries;
    std::vector<std::uint32_t> m_byCode;  // entry ids in code order
    std::vector<std::uint32_t> m_codes;   // their codes, for the search by code
    std::vector<AddressUnit> m_foldMap;   // MakeFoldMap of the variant table
    std::vector<std::uint32_t> m_firstId; // node n's ids are m_ids[m_firstId[n], m_firstId[n + 1])
    std::vector<std::uint32_t> m_ids;
    // One trie over every scope, its edges by parent node in unit order: node n's children are
    // edges m_firstEdge[n] to m_firstEdge[n + 1], found by a binary search.
    std::vector<std::uint32_t> m_firstEdge;
    std::vector<AddressUnit> m_edgeUnit;
    std::vector<std::uint32_t> m_edgeChild;
    std::uint32_t m_prefectureRoot = 0;
    std::uint32_t m_countryCityRoot = 0;
    std::vector<bool> m_shortForm; // per node: a prefecture's name without 都府県 ends there

    friend class AddressTableBuilder;

    std::uint32_t child(std::uint32_t node, AddressUnit unit) const;
    Ids idsOf(std::uint32_t node) const;
    // Every node with ids along the walk from `root` over `units` at `from`, longest first.
    HitList walk(std::uint32_t root, std::span<const AddressUnit> units, std::size_t from) const;
};

/// The value of the kanji numeral or digits in `units` [from, to): 〇 to 九 read digit by digit
/// (二〇三 = 203), 十 百 千 by place (三十六 = 36); -1 when they are neither.
long KanjiNumberValue(std::span<const AddressUnit> units, std::size_t from, std::size_t to);

/// True when `unit` is a kanji numeral (〇 一 to 九 十 百 千).
bool IsKanjiNumeral(AddressUnit unit) noexcept;

/// Appends `value` (1 to 9999) in kanji numerals as addresses write chōme numbers: 十一, 二十.
void AppendKanjiNumber(std::string& out, long value);

} // namespace quillon
