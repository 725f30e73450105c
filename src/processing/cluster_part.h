// What a run of the pipeline needs to know when it is one part of a file that a driver split
// among several runs on a cluster, and the wire lines by which such runs hand records on.
#pragma once

#include "core/record.h"
#include "processing/proc_def.h"

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quillon {

struct PreparedSortKeys;

/// How one part of a split file is read and written; the default is a whole file on its own.
struct ClusterPart {
    std::size_t leastColumns = 0; ///< the column count is at least this (the whole file's)
    bool wireIn = false; ///< input lines are wire lines (see AppendWireLine), not the file's format
    bool wireOut = false; ///< records are written as wire lines (a header line stays as it is)
    /// When set, every record line is written after the hexadecimal digits of its encoded key
    /// for the sort step these keys were prepared from and a TAB: a plain byte order of the
    /// digits is the step's order. Prepared once, so that no run start reads the variant table.
    const PreparedSortKeys* keysOf = nullptr;
};

/// Appends two lower-case hexadecimal digits for every byte of `bytes`.
void AppendHexDigits(std::string& out, std::string_view bytes);

/// Appends the wire line (no line end) of `record`: every field as "=" and its bytes in
/// hexadecimal digits, joined by commas, which the comma rules read back as exactly these fields.
void AppendWireLine(std::string& out, const Record& record);

/// The record of the fields of a wire line read by the comma rules; fields that are not wire
/// fields stay as they are.
Record FromWireFields(const Record& fields);

/// Replaces every record of `records` (wire lines read by the comma rules) by its decoded
/// record; returns the most fields of any of them.
std::size_t DecodeWireRecords(std::span<Record> records);

} // namespace quillon
