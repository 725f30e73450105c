// The address step (kind 7): the addresses of the marked fields matched against the postal table
// and written back in one form, their postal codes filled or checked, their match level recorded.
#pragma once

#include "core/csv_list.h"
#include "processing/proc_def.h"
#include "processing/steps.h"

#include <array>
#include <cstddef>
#include <string_view>
#include <vector>

namespace quillon {

/// The address step's choices (TProcDef::CnvKind).
enum AddressChoice : std::uint8_t {
    kAddressCanonical = 0,    ///< in place: 東京都千代田区丸の内一丁目9-2
    kAddressSplit = 1,        ///< prefecture, city, town with chōme, rest in four fields
    kAddressCheck = 2,        ///< nothing rewritten; the level written or counted
    kAddressCompact = 3,      ///< in place: 東京都千代田区丸の内1-9-2
    kAddressCompactSplit = 4, ///< the compact form in four fields
};

/// The mark written after the level when the record's postal code contradicts its address:
/// "郵便番号不一致" in code page 932.
inline constexpr std::string_view kPostalMismatchMark =
    "\x97\x58\x95\xD6\x94\xD4\x8D\x86\x95\x73\x88\xEA\x92\x76";

/// What the address step found over a table, for the preview.
struct AddressCounts {
    std::array<std::size_t, 5> levels{}; ///< records by level 0 to 4
    std::size_t codesFilled = 0;         ///< empty postal codes that one code fitted
    std::size_t codesContradicting = 0;  ///< postal codes that contradict their address
    std::vector<std::size_t> lowest;     ///< indexes of the records of the lowest level (at most
                                         ///< kLowestListed, in table order)
    static constexpr std::size_t kLowestListed = 100;
};

/// Matches the addresses of `table` as step `def` would (with `marks` made from its field list)
/// without changing anything, into `counts`; returns 0, or the code the step would fail with.
int CountAddresses(const TProcDef& def, const FieldMarks& marks, const TCsvList& table,
                   const StepEnv& env, AddressCounts& counts);

/// Address step over a whole table; returns 0, -31 when the postal table cannot be read (its path
/// in env.errorArgument), -8 or -10 for a parameter that names no field. Nothing is touched unless
/// it returns 0.
int DoAddress(TCsvList& table, const TProcDef& def, const FieldMarks& marks, const StepEnv& env);

} // namespace quillon
