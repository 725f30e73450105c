/*
 * Keeps a table's records together with its first line, from which the column names are derived.
 * The first line is stored unsplit; its items and the names are made on first request and then
 * cached, the names drawing on the items. Replacing the first line or clearing the table drops
 * both caches, while names set by a caller take the place of derived ones.
 */
#include "core/csv_list.h"

#include "core/csv_rules.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>

namespace quillon {

// `to` is the record's final index, and both indexes must be below the record count. Rotating by
// one keeps the others in order: moving 1 to 3 in A B C D gives A C D B.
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
    // Swapping with a temporary gives the string's memory back, which clear() need not do.
    std::string().swap(m_firstLine);
    m_headerNames = false;
    m_firstLineRule = 0;
    m_columnNames.reset();
    m_firstLineItems.reset();
}

void TCsvList::setFirstLine(std::string line, bool header, int rule) {
    m_firstLine = std::move(line);
    m_headerNames = header;
    m_firstLineRule = rule;
    m_columnNames.reset();
    m_firstLineItems.reset();
}

const std::vector<std::string>& TCsvList::firstLineItems() const {
    if (!m_firstLineItems)
        m_firstLineItems = SplitFirstLine(m_firstLine, m_firstLineRule);
    return *m_firstLineItems;
}

// Names already cached stay as they are; only names derived later take these items.
void TCsvList::setFirstLineItems(std::vector<std::string> items) {
    m_firstLineItems = std::move(items);
}

const std::vector<std::string>& TCsvList::columnNames() const {
    if (!m_columnNames) {
        std::vector<std::string> names;
        const auto columns = static_cast<std::size_t>(std::max(m_columnCount, 0));
        names.reserve(columns);
        if (m_headerNames) {
            const std::vector<std::string>& items = firstLineItems();
            for (std::size_t i = 0; i < columns && i < items.size(); ++i)
                names.push_back(items[i]);
        }
        // Columns beyond the header items are named by their 1-based number: items "a", "b" with
        // three columns give "a", "b", "3".
        while (names.size() < columns)
            names.push_back(std::to_string(names.size() + 1));
        m_columnNames = std::move(names);
    }
    return *m_columnNames;
}

void TCsvList::setColumnNames(std::vector<std::string> names) {
    m_columnNames = std::move(names);
}

void TCsvList::swapColumnNames(std::vector<std::string>& names) {
    // Makes sure the cache is filled, since the swap dereferences it.
    columnNames();
    m_columnNames->swap(names);
}

Record TCsvList::columnNameRecord() const {
    const auto columns = static_cast<std::size_t>(std::max(m_columnCount, 0));
    if (m_columnNames) {
        std::vector<std::string_view> views;
        views.reserve(columns);
        for (std::size_t i = 0; i < columns; ++i)
            views.emplace_back(i < m_columnNames->size() ? std::string_view((*m_columnNames)[i])
                                                         : std::string_view());
        return Record(views);
    }
    // The header items as they come, then the numbers of the columns after them, laid end to
    // end: no string per column, however wide the line.
    detail::FieldBuilder builder;
    if (m_headerNames)
        detail::splitFirstLine(m_firstLine, m_firstLineRule, builder);
    // Surplus header items are cut, and `used` goes back to the last kept end so that bytes and
    // ends agree: ends 1, 3, 6 with two columns become 1, 3 with `used` 3. With no columns there
    // is no last end to ask for.
    if (builder.ends.size() > columns) {
        builder.ends.resize(columns);
        builder.used = columns ? builder.ends.back() : 0;
    }
    char digits[24];
    for (std::size_t i = builder.ends.size(); i < columns; ++i) {
        const int n = std::snprintf(digits, sizeof digits, "%zu", i + 1);
        builder.reserve(static_cast<std::size_t>(n));
        builder.add(digits, static_cast<std::size_t>(n));
    }
    return builder.record();
}

} // namespace quillon
