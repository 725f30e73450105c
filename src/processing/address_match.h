// Splitting an address into prefecture, city, town, chōme, block numbers and the rest against the
// postal table, checking its postal code, and writing it back in one form.
#pragma once

#include "processing/address_table.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quillon {

/// How far an address matched the postal table.
enum AddressLevel : int {
    kLevelNone = 0,       ///< no prefecture, no city
    kLevelPrefecture = 1, ///< the prefecture only
    kLevelCity = 2,       ///< the city (and so its prefecture)
    kLevelTown = 3,       ///< a town of that city
    kLevelBlock = 4,      ///< the town and its block numbers
};

/// What an address matched, as offsets into its text and ids of the table.
struct AddressMatch {
    static constexpr std::uint32_t kNone = 0xFFFFFFFF;
    int level = kLevelNone;
    std::uint32_t prefecture = kNone;
    std::uint32_t city = kNone;
    AddressTable::Ids townEntries;   ///< the entries (codes) of the town; empty below kLevelTown
    std::uint32_t townEntry = kNone; ///< the entry whose name the town is written with
    bool fromCode = false;           ///< prefecture and city were taken from the postal code
    std::size_t streetBegin = 0;     ///< bytes of a street part (京都 style) before the town
    std::size_t streetEnd = 0;
    std::size_t restBegin = 0; ///< the text from here on matched nothing and stays as written
    long chome = 0;            ///< 0: none written
    std::vector<long> blocks;  ///< block numbers in order (番地, 番, 号, 地割, hyphens)
};

/// Matches `text` against `table`. `code` is the record's postal code (seven digits as a number,
/// 0 when it has none); it decides between cities of one name and gives the prefecture and city
/// of an address that lacks them when the rest agrees with its entry. `scratch` is reused.
AddressMatch MatchAddress(const AddressTable& table, std::string_view text, std::uint32_t code,
                          FoldedText& scratch);

/// The seven digits of a postal code as written ("123-4567", "〒１２３４５６７", blanks around):
/// the number, 0 for a blank code, and -1 for anything else.
long ParsePostalCode(std::string_view text);

/// True when the postal code `code` agrees with `match` at its level: a code of the town (or of
/// the city, the prefecture, when no town matched).
bool CodeAgrees(const AddressTable& table, const AddressMatch& match, std::uint32_t code);

/// The one area code of the matched town, or 0 when there is no town or its entries have several
/// (business codes never count).
std::uint32_t OnlyCode(const AddressTable& table, const AddressMatch& match);

/// "123-4567" for `code`.
std::string PostalCodeText(std::uint32_t code);

/// How the numbers of a matched address are written.
enum class AddressForm {
    Canonical, ///< 二丁目36-4: chōme in kanji numerals
    Compact,   ///< 2-36-4: chōme as a number joined to the block numbers
};

/// The address in `form`: prefecture, city, town and numbers as the table and `form` write them,
/// then (after one blank, when numbers were read) the rest as written. Below kLevelTown only the
/// parts that matched are rewritten; kLevelNone gives `text` itself.
std::string FormatAddress(const AddressTable& table, const AddressMatch& match,
                          std::string_view text, AddressForm form);

/// FormatAddress appended to `out`.
void AppendAddress(std::string& out, const AddressTable& table, const AddressMatch& match,
                   std::string_view text, AddressForm form);

/// The four fields of a split address: prefecture, city, town (with its chōme in the canonical
/// form), and the rest (the numbers not in the town field, then what follows as written).
struct AddressFields {
    std::string prefecture, city, town, rest;
};
/// The address in four fields; kLevelNone gives empty fields.
AddressFields SplitAddress(const AddressTable& table, const AddressMatch& match,
                           std::string_view text, AddressForm form);

} // namespace quillon
