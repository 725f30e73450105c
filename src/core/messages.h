// The error codes that travel between modules, and the message text of each.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace quillon {

/// Error codes: 0 is success, -n selects entry n of the message table.
enum ErrorCode : int {
    kOk = 0,
    kErrPatternEmpty = -1,
    kErrPatternInvalid = -2,
    kErrParenMismatch = -3,
    kErrBracketMismatch = -4,
    kErrBraceRange = -5,
    kErrFileOpen = -6,
    kErrFileWrite = -7,
    kErrFieldOutOfRange = -8,
    kErrFieldListEmpty = -9,
    kErrFieldListInvalid = -10,
    kErrStepPattern = -11,
    kErrNoSteps = -12,
    kErrHintFile = -13,
    kErrDefinitionFormat = -14,
    kErrVariantTable = -15,
    kErrKanjiList = -18,
    kErrPatternTooComplex = -19,
    kErrFieldTooLong = -20,
    kErrOutOfMemory = -21,     ///< a step could not get the memory it needed; no record changed
    kErrFileOutOfMemory = -22, ///< a file could not be held, read or written for lack of memory
    kErrCancelled = -23,
    kErrNotUtf8 = -24,
    kErrTooManyForeign = -25,
    kErrSaveCp932 = -26,
    kErrSaveUtf8 = -27,
    kWarnEofByte = -28,
    kErrNothingReplaced = -29,
    kErrBackup = -30,
    kErrAddressTable = -31,  ///< the postal table of the address step cannot be read
    kErrStillReplaced = -32, ///< a file of a checked batch that could not be put back
    kErrNotReplaced = -33,   ///< a file of that batch left as it was
    kErrPhoneSettings = -34, ///< a phone-number step's region or marker field is wrong
    kErrValueList = -35,     ///< the list of a value-replacement step cannot be read or used
    kErrHistoryWrite = -36,  ///< a step refused: the undo journal could not take its history
    kErrHistoryRead = -37,   ///< an undo or redo failed: the journal could not be read back
};

/// The template of `code` (UTF-8, at most one "%s"), or an empty view for a code outside the
/// table.
std::string_view MessageTemplate(int code) noexcept;

/// The message of `code` with `argument` put, unchanged, in place of its "%s"; a template
/// without "%s" ignores the argument.
std::string FormatMessage(int code, std::string_view argument = {});

/// The argument that names a field in the messages of a step that failed on it: record
/// `record` and field `field`, both counted from 1.
std::string FieldPlace(std::size_t record, std::size_t field);

} // namespace quillon
