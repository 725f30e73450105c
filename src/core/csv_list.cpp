#include "core/csv_list.h"

#include "core/csv_rules.h"

#include <algorithm>
#include <cstring>
#include <functional>

namespace quillon {

void TCsvList::move(std::size_t from, std::size_t to) {
    if (from == to)
        return;
    auto first = m_records.begin();
    if (from < to)
        std::rotate(first + static_cast<std::ptrdiff_t>(from),
                    first + static_cast<std::ptrdiff_t>(from) + 1,
                    first + static_cast<std::ptrdiff_t>(to) + 1);
    else
        std::rotate(first + static_cast<std::ptrdiff_t>(to),
                    first + static_cast<std::ptrdiff_t>(from),
                    first + static_cast<std::ptrdiff_t>(from) + 1);
}

void TCsvList::clear() {
    ReleaseRecords(m_records);
    m_columnCount = 0;
    m_columnNames.clear();
    m_firstLineItems.clear();
}

namespace {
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

std::vector<std::string> SplitTabs(std::string_view line) {
    detail::FieldBuilder builder;
    detail::splitTabs(line, builder);
    return toStrings(builder);
}

void AppendCommaRulesLine(std::string& out, std::span<const std::string_view> fields) {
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

Record SplitLine(std::string_view line, int separatorCode) {
    detail::FieldBuilder builder;
    detail::splitLine(line, separatorCode, builder);
    return builder.record();
}

void AppendRecordLine(std::string& out, const Record& record, int separatorCode) {
    detail::appendRecordLine(out, record, separatorCode);
}

} // namespace quillon
