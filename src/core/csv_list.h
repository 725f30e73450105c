// The record table of one document and the open option; the comma rules of one line are in
// core/comma_rules.h, which this header brings along.
#pragma once

#include "core/comma_rules.h"
#include "core/record.h"

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quillon {

/// Separator codes held in bits 0 and 1 of the open option.
enum SeparatorCode : int { kSeparatorComma = 0, kSeparatorTab = 1, kSeparatorLine = 2 };
inline constexpr int kHeaderFlag = 4; ///< bit 2 of the open option
/// Bit 3 of the open option: commas are read and written by the standard reading (only commas
/// separate, blanks are data, a quoted field may hold line ends) in place of the comma rules.
inline constexpr int kStandardCsvFlag = 8;

/// The separator code (0 to 3) of an open option; higher bits are ignored.
constexpr int SeparatorOf(int openOption) noexcept {
    return openOption & 3;
}
/// True when the open option's header flag is set.
constexpr bool HasHeader(int openOption) noexcept {
    return (openOption & kHeaderFlag) != 0;
}
/// True when the open option reads commas by the standard reading (kStandardCsvFlag).
constexpr bool IsStandardCsv(int openOption) noexcept {
    return (openOption & kStandardCsvFlag) != 0;
}
/// The reading and writing rule of an open option: its separator code and, with commas, the
/// standard reading flag. This is the `separatorCode` the splitters and writers take.
constexpr int RuleOf(int openOption) noexcept {
    return openOption & 3 ? openOption & 3 : openOption & kStandardCsvFlag;
}

/// The records of one document, numbered from 0, with the column facts the reader worked out.
/// The table owns its records.
class TCsvList {
public:
    TCsvList() = default;
    TCsvList(const TCsvList&) = default;
    TCsvList& operator=(const TCsvList&) = default;
    TCsvList(TCsvList&&) noexcept = default;
    TCsvList& operator=(TCsvList&&) noexcept = default;
    ~TCsvList() { clear(); }

    std::size_t count() const noexcept { return m_records.size(); }
    Record& at(std::size_t i) noexcept { return m_records[i]; }
    const Record& at(std::size_t i) const noexcept { return m_records[i]; }
    Record& operator[](std::size_t i) noexcept { return m_records[i]; }
    const Record& operator[](std::size_t i) const noexcept { return m_records[i]; }

    /// Appends `record` as the new last record.
    void append(Record record) { m_records.push_back(std::move(record)); }
    /// Removes and releases the record at `i` (below count()).
    void remove(std::size_t i) {
        m_records.erase(m_records.begin() + static_cast<std::ptrdiff_t>(i));
    }
    /// Moves the record at `from` to `to`; the records between shift by one place.
    void move(std::size_t from, std::size_t to);
    /// Releases every record and forgets the column facts.
    void clear();

    /// The records themselves, for operations that reorder or thin out many at once.
    std::vector<Record>& records() noexcept { return m_records; }
    const std::vector<Record>& records() const noexcept { return m_records; }

    /// Number of field columns: valid field numbers are 1 to columnCount(); at least 1 once read.
    int columnCount() const noexcept { return m_columnCount; }
    void setColumnCount(int count) noexcept { m_columnCount = count; }

    /// Keeps the first line of the file as read, and whether it names the columns (the header
    /// flag). The first-line items and the column names are made from it only when asked for,
    /// so a line of millions of fields costs its bytes and no more.
    /// `rule` (RuleOf) says how the first-line items are split: by the same reading rule as the
    /// records (SplitFirstLine).
    void setFirstLine(std::string line, bool header, int rule = 0);
    /// The first line of the file as read (no line end).
    std::string_view firstLine() const noexcept { return m_firstLine; }

    /// One name per column, index 0 naming column 1: with the header flag the first-line items,
    /// then the column numbers; made on first use and kept.
    const std::vector<std::string>& columnNames() const;
    /// Names the columns outright, in place of what the first line gives.
    void setColumnNames(std::vector<std::string> names);
    /// Trades the column names with `names`; takes memory only to make the names first (throws
    /// std::bad_alloc then, with nothing changed), never once they are made or set.
    void swapColumnNames(std::vector<std::string>& names);
    /// The column names (1 to columnCount()) as one record: the header line the writer writes,
    /// made without keeping a list of names.
    Record columnNameRecord() const;

    /// The first line of the file split by the reading rule it was read with (SplitFirstLine);
    /// made on first use and kept.
    const std::vector<std::string>& firstLineItems() const;
    /// Sets the first-line items outright.
    void setFirstLineItems(std::vector<std::string> items);

private:
    std::vector<Record> m_records;
    int m_columnCount = 0;
    std::string m_firstLine;
    bool m_headerNames = false;
    int m_firstLineRule = 0; // RuleOf the open option the first line was read with
    // Made from the first line on first use, or set outright.
    mutable std::optional<std::vector<std::string>> m_columnNames;
    mutable std::optional<std::vector<std::string>> m_firstLineItems;
};

} // namespace quillon
