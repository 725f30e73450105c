// MatchAddress: the prefecture, city and town found by the longest names of the postal table, the
// chōme and block numbers read after the town; and the forms an address is written back in.
#include "processing/address_match.h"

#include <algorithm>
#include <array>
#include <span>

namespace quillon {

namespace {

using Units = std::span<const AddressUnit>;

constexpr AddressUnit kCho = 0x929A;                                // 丁
constexpr AddressUnit kMe = 0x96DA;                                 // 目
constexpr AddressUnit kBan = 0x94D4;                                // 番
constexpr AddressUnit kChi = 0x926E;                                // 地
constexpr AddressUnit kWari = 0x8A84;                               // 割
constexpr AddressUnit kGo = 0x8D86;                                 // 号
constexpr AddressUnit kNo = 0x836D;                                 // ノ (の folds to it)
constexpr AddressUnit kDai = 0x91E6;                                // 第
constexpr AddressUnit kOo = 0x91E5;                                 // 大
constexpr AddressUnit kAza = 0x8E9A;                                // 字
constexpr AddressUnit kIri = 0x93FC;                                // 入
constexpr AddressUnit kRu = 0x838B;                                 // ル (る folds to it)
constexpr std::string_view kKyotoCity = "\x8B\x9E\x93\x73\x8E\x73"; // 京都市
constexpr std::string_view kChomeName = "\x92\x9A\x96\xDA";         // 丁目

// Chōme numbers run this high at most; a first hyphenated number above it is a block number.
constexpr long kMostChome = 50;

AddressUnit at(Units u, std::size_t i) {
    return i < u.size() ? u[i] : 0;
}

bool isDigit(AddressUnit unit) {
    return unit >= '0' && unit <= '9';
}

// The end of the number (digits, or kanji numerals) at `from`, or `from` when there is none.
std::size_t numberEnd(Units u, std::size_t from) {
    std::size_t i = from;
    if (isDigit(at(u, i))) {
        while (isDigit(at(u, i)))
            ++i;
    } else {
        while (i < u.size() && IsKanjiNumeral(u[i]))
            ++i;
    }
    return i;
}

// Whether a number starts at `from` (after an optional 第).
bool numberAt(Units u, std::size_t from) {
    if (at(u, from) == kDai)
        ++from;
    return numberEnd(u, from) > from;
}

// Reads the chōme and block numbers at `q` into `match`; returns where they end.
std::size_t readNumbers(Units u, std::size_t q, AddressMatch& match) {
    // 二丁目, or 三原台1丁 as some cities write it.
    if (const std::size_t end = numberEnd(u, q); end > q && at(u, end) == kCho) {
        match.chome = KanjiNumberValue(u, q, end);
        q = end + (at(u, end + 1) == kMe ? 2 : 1);
    }
    bool hyphensOnly = true;
    while (true) {
        std::size_t start = q;
        if (at(u, start) == kDai && numberEnd(u, start + 1) > start + 1)
            ++start;
        const std::size_t end = numberEnd(u, start);
        if (end == start)
            break;
        const long value = KanjiNumberValue(u, start, end);
        if (value < 0)
            break;
        match.blocks.push_back(value);
        q = end;
        const AddressUnit next = at(u, q);
        if (next == '-' && numberAt(u, q + 1)) {
            ++q;
        } else if (next == kBan && at(u, q + 1) == kChi) {
            q += 2;
            hyphensOnly = false;
            if ((at(u, q) == kNo || at(u, q) == '-') && numberAt(u, q + 1))
                ++q;
        } else if (next == kChi && at(u, q + 1) == kWari) {
            q += 2;
            hyphensOnly = false;
            if (at(u, q) == '-' && numberAt(u, q + 1))
                ++q;
        } else if (next == kBan) {
            ++q;
            hyphensOnly = false;
            if (at(u, q) == '-' && numberAt(u, q + 1))
                ++q;
        } else if (next == kGo) {
            ++q;
            hyphensOnly = false;
            break;
        } else if (next == kNo && numberAt(u, q + 1)) {
            ++q;
        } else {
            break;
        }
    }
    // 富士見2-36-4: three hyphenated numbers after a town start with its chōme.
    if (match.chome == 0 && hyphensOnly && match.blocks.size() >= 3 && match.blocks[0] >= 1 &&
        match.blocks[0] <= kMostChome) {
        match.chome = match.blocks.front();
        match.blocks.erase(match.blocks.begin());
    }
    return q;
}

// Where a 京都 street part (烏丸通御池下る) ends after `from`: after the last 上る, 下る, 入る,
// 東入 or 西入 before the town; candidates latest first.
std::vector<std::size_t> streetEnds(Units u, std::size_t from) {
    std::vector<std::size_t> ends;
    for (std::size_t i = from; i + 1 < u.size(); ++i) {
        const AddressUnit a = u[i];
        const AddressUnit b = u[i + 1];
        const bool turn = (a == 0x8FE3 || a == 0x89BA || a == kIri) && b == kRu; // 上 下 入 + ル
        const bool side = (a == 0x938C || a == 0x90BC) && b == kIri;             // 東 西 + 入
        if (turn || side)
            ends.push_back(i + 2 + (side && at(u, i + 2) == kRu ? 1 : 0));
    }
    std::reverse(ends.begin(), ends.end());
    return ends;
}

// The town of `city` at unit `q`: as written, after a 大字 or 字, or after a 京都 street part.
AddressMatch matchTown(const AddressTable& table, const FoldedText& folded, std::uint32_t city,
                       std::size_t q) {
    const Units u(folded.units);
    AddressMatch m;
    m.city = city;
    m.prefecture = table.cityPrefecture(city);
    m.level = kLevelCity;
    m.restBegin = folded.starts[q];
    std::size_t townAt = q;
    AddressTable::Hit hit = table.town(city, u, q);
    if (!hit) {
        const std::size_t skip = at(u, q) == kOo && at(u, q + 1) == kAza ? 2
                                 : at(u, q) == kAza                      ? 1
                                                                         : 0;
        if (skip > 0) {
            hit = table.town(city, u, q + skip);
            townAt = q + skip;
        }
    }
    if (!hit && table.cityName(city).starts_with(kKyotoCity)) {
        for (const std::size_t end : streetEnds(u, q)) {
            if ((hit = table.town(city, u, end))) {
                m.streetBegin = folded.starts[q];
                m.streetEnd = folded.starts[end];
                townAt = end;
                break;
            }
        }
    }
    if (!hit)
        return m;
    m.level = kLevelTown;
    m.townEntries = hit.ids;
    m.townEntry = hit.ids.front();
    // Prefer the name of an area entry over a business's, which may be written differently.
    for (const std::uint32_t id : hit.ids)
        if (!table.entry(id).business) {
            m.townEntry = id;
            break;
        }
    const std::size_t end = readNumbers(u, townAt + hit.length, m);
    if (!m.blocks.empty())
        m.level = kLevelBlock;
    m.restBegin = folded.starts[end];
    return m;
}

// True when a code whose entries are `codeEntries` agrees with `match` (CodeAgrees).
bool agreesWith(const AddressTable& table, const AddressMatch& match,
                AddressTable::Ids codeEntries);

// The record's postal code, and its entries looked up once for every reading of its address.
struct Code {
    std::uint32_t code = 0; // 0: none
    AddressTable::Ids entries;
};

// How one reading of the address ranks: its level, then whether the record's code agrees.
int rank(const AddressTable& table, const AddressMatch& m, const Code& code) {
    const bool agrees =
        code.code != 0 && m.level > kLevelNone && agreesWith(table, m, code.entries);
    return m.level * 2 + (agrees ? 1 : 0);
}

// The best reading of the cities at unit `from` within `prefecture` (or any): the highest rank,
// the longest city name first; `ambiguous` when two cities of one name rank the same.
AddressMatch bestCity(const AddressTable& table, const FoldedText& folded, std::uint32_t prefecture,
                      std::size_t from, const Code& code, bool& ambiguous) {
    AddressMatch best;
    int bestRank = -1;
    std::size_t bestLength = 0;
    ambiguous = false;
    for (const AddressTable::Hit& hit : table.cities(prefecture, folded.units, from)) {
        for (const std::uint32_t city : hit.ids) {
            AddressMatch m = matchTown(table, folded, city, from + hit.length);
            const int r = rank(table, m, code);
            if (r > bestRank) {
                best = std::move(m);
                bestRank = r;
                bestLength = hit.length;
                ambiguous = false;
            } else if (r == bestRank && hit.length == bestLength && m.city != best.city) {
                ambiguous = true;
            }
        }
    }
    return best;
}

// An address without its prefecture or city read through its postal code: a town of the code's
// cities at `from` whose entries hold the code.
AddressMatch matchThroughCode(const AddressTable& table, const FoldedText& folded,
                              std::uint32_t prefecture, std::size_t from, const Code& code) {
    std::vector<std::uint32_t> tried;
    for (const std::uint32_t id : code.entries) {
        const std::uint32_t city = table.entry(id).city;
        if (std::find(tried.begin(), tried.end(), city) != tried.end())
            continue;
        tried.push_back(city);
        if (prefecture != AddressMatch::kNone && table.cityPrefecture(city) != prefecture)
            continue;
        AddressMatch m = matchTown(table, folded, city, from);
        if (m.level >= kLevelTown && agreesWith(table, m, code.entries)) {
            m.fromCode = true;
            return m;
        }
    }
    return {};
}

} // namespace

AddressMatch MatchAddress(const AddressTable& table, std::string_view text,
                          std::uint32_t postalCode, FoldedText& scratch) {
    table.fold(text, scratch);
    Code code;
    code.code = postalCode;
    if (postalCode != 0)
        code.entries = table.entriesOfCode(postalCode);
    const Units u(scratch.units);
    AddressMatch best;
    int bestRank = 0;
    std::uint32_t writtenPrefecture = AddressMatch::kNone;
    std::size_t afterPrefecture = 0;
    bool fullPrefecture = false; // the written prefecture has its 都府県
    auto take = [&](AddressMatch m) {
        if (const int r = rank(table, m, code); r > bestRank) {
            best = std::move(m);
            bestRank = r;
        }
    };
    // The prefecture as written (longest name first, then its name without 都府県), then none.
    const AddressTable::HitList prefectures = table.prefectures(u, 0);
    for (std::size_t i = 0; i < prefectures.size; ++i) {
        const std::uint32_t prefecture = prefectures.hits[i].ids.front();
        const std::size_t from = prefectures.hits[i].length;
        bool ambiguous = false;
        AddressMatch m = bestCity(table, scratch, prefecture, from, code, ambiguous);
        if (!ambiguous && m.level >= kLevelCity) {
            take(std::move(m));
        } else if (!prefectures.shortForm[i]) {
            AddressMatch only;
            only.level = kLevelPrefecture;
            only.prefecture = prefecture;
            only.restBegin = scratch.starts[from];
            take(std::move(only));
        } else {
            continue;
        }
        if (writtenPrefecture == AddressMatch::kNone) {
            writtenPrefecture = prefecture;
            afterPrefecture = from;
            fullPrefecture = !prefectures.shortForm[i];
        }
    }
    // A city found after a prefecture written in full is trusted; only without one are the
    // cities of every prefecture read (福岡市 begins with 福岡, a prefecture's short name).
    bool ambiguous = false;
    if (best.level < kLevelCity || !fullPrefecture)
        if (AddressMatch m =
                bestCity(table, scratch, AddressTable::kAnyPrefecture, 0, code, ambiguous);
            !ambiguous)
            take(std::move(m));
    if (best.level < kLevelTown && code.code != 0) {
        const std::uint32_t prefecture =
            best.level >= kLevelPrefecture ? best.prefecture : AddressMatch::kNone;
        const std::size_t from = prefecture == writtenPrefecture ? afterPrefecture : 0;
        if (best.level < kLevelCity)
            take(matchThroughCode(table, scratch, prefecture, from, code));
    }
    return best;
}

long ParsePostalCode(std::string_view text) {
    long value = 0;
    int digits = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto b = static_cast<unsigned char>(text[i]);
        if (b == ' ' || b == '\t' || b == '-')
            continue;
        if (b >= '0' && b <= '9') {
            value = value * 10 + (b - '0');
            ++digits;
            continue;
        }
        if (i + 1 < text.size()) {
            const unsigned pair = b << 8 | static_cast<unsigned char>(text[i + 1]);
            ++i;
            if (pair >= 0x824F && pair <= 0x8258) { // ０-９
                value = value * 10 + static_cast<long>(pair - 0x824F);
                ++digits;
                continue;
            }
            // 〒, a full-width blank, and the dashes ー ― ‐ －
            if (pair == 0x81A7 || pair == 0x8140 || pair == 0x815B || pair == 0x815C ||
                pair == 0x815D || pair == 0x817C)
                continue;
        }
        return -1;
    }
    if (digits == 0)
        return 0;
    return digits == 7 ? value : -1;
}

bool CodeAgrees(const AddressTable& table, const AddressMatch& match, std::uint32_t code) {
    return agreesWith(table, match, table.entriesOfCode(code));
}

namespace {

bool agreesWith(const AddressTable& table, const AddressMatch& match,
                AddressTable::Ids codeEntries) {
    for (const std::uint32_t id : codeEntries) {
        const PostalEntry& e = table.entry(id);
        if (match.level >= kLevelTown) {
            if (std::find(match.townEntries.begin(), match.townEntries.end(), id) !=
                match.townEntries.end())
                return true;
            // A business code named by its street is of the city; its street is not checked.
            if (e.business && !e.listed && e.city == match.city)
                return true;
        } else if (match.level == kLevelCity) {
            if (e.city == match.city)
                return true;
        } else if (match.level == kLevelPrefecture) {
            if (table.cityPrefecture(e.city) == match.prefecture)
                return true;
        }
    }
    return match.level == kLevelNone;
}

} // namespace

std::uint32_t OnlyCode(const AddressTable& table, const AddressMatch& match) {
    std::uint32_t only = 0;
    for (const std::uint32_t id : match.townEntries) {
        const PostalEntry& e = table.entry(id);
        if (e.business)
            continue;
        if (only != 0 && e.code != only)
            return 0;
        only = e.code;
    }
    return only;
}

std::string PostalCodeText(std::uint32_t code) {
    std::string digits = std::to_string(code);
    digits.insert(0, 7 - std::min<std::size_t>(7, digits.size()), '0');
    return digits.substr(0, 3) + "-" + digits.substr(3);
}

namespace {

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (text.size() >= 2 && text.substr(0, 2) == "\x81\x40")
        text.remove_prefix(2);
    return text;
}

void appendBlocks(std::string& out, const std::vector<long>& blocks) {
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        if (i > 0)
            out += '-';
        out += std::to_string(blocks[i]);
    }
}

// The town field: a 京都 street part, the town as the table writes it, and in the canonical form
// its chōme.
std::string townPart(const AddressTable& table, const AddressMatch& match, std::string_view text,
                     AddressForm form) {
    std::string out(text.substr(match.streetBegin, match.streetEnd - match.streetBegin));
    out += table.townName(table.entry(match.townEntry));
    if (form == AddressForm::Canonical && match.chome > 0) {
        AppendKanjiNumber(out, match.chome);
        out += kChomeName;
    }
    return out;
}

// The numbers the town field leaves out, then the rest.
std::string restPart(const AddressMatch& match, std::string_view text, AddressForm form) {
    std::string out;
    if (form == AddressForm::Compact && match.chome > 0) {
        out += std::to_string(match.chome);
        if (match.blocks.empty())
            out += kChomeName;
        else
            out += '-';
    }
    appendBlocks(out, match.blocks);
    const std::string_view rest = trimmed(text.substr(match.restBegin));
    if (!out.empty() && !rest.empty())
        out += ' ';
    out += rest;
    return out;
}

} // namespace

void AppendAddress(std::string& out, const AddressTable& table, const AddressMatch& match,
                   std::string_view text, AddressForm form) {
    if (match.level == kLevelNone) {
        out.append(text);
        return;
    }
    out += table.prefectureName(match.prefecture);
    const std::string_view rest = trimmed(text.substr(match.restBegin));
    if (match.level >= kLevelCity)
        out += table.cityName(match.city);
    if (match.level < kLevelTown) {
        // What follows the part that matched stays as it was written.
        out += rest;
        return;
    }
    out += text.substr(match.streetBegin, match.streetEnd - match.streetBegin);
    out += table.townName(table.entry(match.townEntry));
    const std::size_t numbersBegin = out.size();
    if (match.chome > 0) {
        if (form == AddressForm::Canonical) {
            AppendKanjiNumber(out, match.chome);
            out += kChomeName;
        } else {
            out += std::to_string(match.chome);
            out += match.blocks.empty() ? kChomeName : std::string_view("-");
        }
    }
    appendBlocks(out, match.blocks);
    // A blank parts the numbers from the rest only.
    if (out.size() > numbersBegin && !rest.empty())
        out += ' ';
    out += rest;
}

std::string FormatAddress(const AddressTable& table, const AddressMatch& match,
                          std::string_view text, AddressForm form) {
    std::string out;
    AppendAddress(out, table, match, text, form);
    return out;
}

AddressFields SplitAddress(const AddressTable& table, const AddressMatch& match,
                           std::string_view text, AddressForm form) {
    AddressFields f;
    if (match.level == kLevelNone)
        return f;
    f.prefecture = table.prefectureName(match.prefecture);
    if (match.level < kLevelCity) {
        f.rest = trimmed(text.substr(match.restBegin));
        return f;
    }
    f.city = table.cityName(match.city);
    if (match.level < kLevelTown) {
        f.rest = trimmed(text.substr(match.restBegin));
        return f;
    }
    f.town = townPart(table, match, text, form);
    f.rest = restPart(match, text, form);
    return f;
}

} // namespace quillon
