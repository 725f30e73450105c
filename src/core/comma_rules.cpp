/*
 * Turns single lines into items and back, leaving the parsing itself to the detail functions. A
 * split fills a FieldBuilder local to the call, which then becomes either a vector of strings or a
 * Record, so no state passes from one call to the next. The Append functions add to the caller's
 * string without clearing it and put no line end.
 */
#include "core/comma_rules.h"

#include "core/csv_rules.h"

namespace quillon {

namespace {
// Each entry of `ends` is the offset just past a field, and the next field begins there: bytes
// "abc" with ends 1, 1, 3 give "a", "" and "bc".
std::vector<std::string> toStrings(const detail::FieldBuilder& builder) {
    std::vector<std::string> out;
    out.reserve(builder.ends.size());
    std::uint32_t begin = 0;
    for (std::uint32_t end : builder.ends) {
        out.emplace_back(builder.bytes.data() + begin, end - begin);
        begin = end;
    }
    return out;
}
} // namespace

std::vector<std::string> SplitCommaRules(std::string_view line) {
    detail::FieldBuilder builder;
    detail::splitCommaRules(line, builder);
    return toStrings(builder);
}

std::vector<std::string> SplitStandardCsv(std::string_view line) {
    detail::FieldBuilder builder;
    detail::splitStandard(line, builder);
    return toStrings(builder);
}

std::vector<std::string> SplitTabs(std::string_view line) {
    detail::FieldBuilder builder;
    detail::splitTabs(line, builder);
    return toStrings(builder);
}

void AppendCommaRulesLine(std::string& out, std::span<const std::string_view> fields) {
    // A single empty field would otherwise give an empty line, which the comma rules read back as
    // no items at all.
    if (fields.size() == 1 && fields[0].empty()) {
        out += "\"\"";
        return;
    }
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (i)
            out += ',';
        detail::appendCommaField(out, fields[i]);
    }
}

std::string JoinCommaRules(std::span<const std::string> fields) {
    std::vector<std::string_view> views(fields.begin(), fields.end());
    std::string out;
    AppendCommaRulesLine(out, views);
    return out;
}

std::vector<std::string> SplitFirstLine(std::string_view line, int separatorCode) {
    detail::FieldBuilder builder;
    detail::splitFirstLine(line, separatorCode, builder);
    return toStrings(builder);
}

void AppendHeaderLine(std::string& out, const Record& names, int separatorCode) {
    // The raw append skips quoting, so it is taken only when the rule allows it for these names.
    if (detail::headerWrittenAsIs(names, separatorCode))
        out.append(names.field(0));
    else
        detail::appendRecordLine(out, names, separatorCode);
}

Record SplitLine(std::string_view line, int separatorCode) {
    detail::FieldBuilder builder;
    detail::splitLine(line, separatorCode, builder);
    return builder.record();
}

void AppendRecordLine(std::string& out, const Record& record, int separatorCode) {
    detail::appendRecordLine(out, record, separatorCode);
}

} // namespace quillon
