#include "processing/value_list.h"

#include "core/csv_list.h"
#include "core/line_walker.h"
#include "regex/reg.h"

#include <algorithm>
#include <span>

namespace quillon {

namespace {

bool holdsCommaOrQuote(std::string_view value) {
    return value.find_first_of(",\"") != std::string_view::npos;
}

} // namespace

ValueList ValueList::parse(std::string_view bytes, Problem& problem) {
    problem = {};
    ValueList list;
    LineWalker lines(bytes, LineEnds::Any);
    std::size_t number = 0;
    for (std::string_view line; lines.next(line);) {
        ++number;
        // A line of blanks only, or nothing, names no value. A zero byte is data here, as in
        // the records, and never ends the list.
        if (line.find_first_not_of(std::string_view(" \t\x0B\x0C", 4)) == std::string_view::npos)
            continue;
        const std::vector<std::string> items = SplitCommaRules(line);
        if (items.empty())
            continue;
        auto fail = [&](const char* reason) {
            problem = {number, reason};
            return ValueList();
        };
        if (items.size() != 2)
            return fail(items.size() < 2 ? "置換後の値がありません" : "値が3つ以上あります");
        // SplitCommaRules keeps what quotes enclose: a comma or quote that is still there was
        // meant as part of a value.
        if (holdsCommaOrQuote(items[0]) || holdsCommaOrQuote(items[1]))
            return fail("値にｶﾝﾏか引用符があります");
        if (items[0].size() > kRegMaxResult || items[1].size() > kRegMaxResult)
            return fail("値がﾌｨｰﾙﾄﾞの長さの上限を超えています");
        list.m_values.emplace(items[0], items[1]);
    }
    return list;
}

const std::string* ValueList::find(std::string_view value) const {
    const auto found = m_values.find(std::string(value));
    return found == m_values.end() ? nullptr : &found->second;
}

std::string ValueList::lineOf(std::string_view from, std::string_view to) {
    if (holdsCommaOrQuote(from) || holdsCommaOrQuote(to))
        return {};
    // The writer leaves an empty last field bare, which the reader would not see.
    const std::string fields[] = {std::string(from), std::string(to)};
    return to.empty() ? JoinCommaRules(std::span(fields, 1)) + ",\"\"\r\n"
                      : JoinCommaRules(fields) + "\r\n";
}

std::string ValueList::merged(std::string_view bytes, const std::vector<std::string>& from,
                              std::string_view to) {
    auto merging = [&](std::string_view value) {
        return std::find(from.begin(), from.end(), value) != from.end();
    };
    std::string out;
    LineWalker lines(bytes, LineEnds::Any);
    for (std::string_view line; lines.next(line);) {
        const std::vector<std::string> items = SplitCommaRules(line);
        if (items.size() != 2) {
            out.append(line).append("\r\n"); // a blank line, kept where it stood
            continue;
        }
        if (items[0] == to || merging(items[0]))
            continue;
        out += merging(items[1]) ? lineOf(items[0], to) : std::string(line) + "\r\n";
    }
    for (auto value = from.begin(); value != from.end(); ++value) {
        if (*value == to || std::find(from.begin(), value, *value) != value)
            continue;
        const std::string line = lineOf(*value, to);
        if (line.empty())
            return {};
        out += line;
    }
    return out;
}

} // namespace quillon
