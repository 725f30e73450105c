// The conversion tables built from the table file "Itaiji.txt", and the file's reading and
// writing rules.
#pragma once

#include "text/char_convert.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace quillon {

class TCsvList;

inline constexpr std::string_view kTableFileName = "Itaiji.txt";
inline constexpr std::size_t kKanjiRowsBegin = 15 * 94; ///< table index of row 16, cell 1

/// Replacement codes by table index of the source character: 0 no entry; below 256 a single-byte
/// target; otherwise the target's first byte in the low 8 bits and its second in the high 8.
using DoubleByteTable = std::array<std::uint16_t, static_cast<std::size_t>(kTableIndexCount)>;

/// Double-byte source characters by byte value of their single-byte target: first byte in the
/// low 8 bits, second in the high 8 bits, 0 for no entry.
using SingleByteTable = std::array<std::uint16_t, 256>;

/// The path of the table file in `folder`; an empty folder means the current working directory.
std::string TableFilePath(std::string_view folder);

/// Clears `table` and fills it from the lines of `lines` (one field per line, as the table
/// file's reader splits it); malformed lines are skipped.
void FillItaiji(const TCsvList& lines, DoubleByteTable& table);
/// Clears `table` and fills it from the three-byte pairs among `lines`, in the other direction.
void FillItaiji(const TCsvList& lines, SingleByteTable& table);

/// Clears `table` and reads the table file at `path` into it; true when the file was opened and
/// read to its end. Entries read before a failure stay. A folder, device or pipe is refused.
bool LoadItaiji(const std::string& path, DoubleByteTable& table);
/// As above, for the single-byte direction.
bool LoadItaiji(const std::string& path, SingleByteTable& table);

/// The bytes of the table file for `table`: one line per non-zero entry in ascending index,
/// the source's two bytes, then the code's low byte and its high byte unless 0, then CR LF.
std::string ItaijiBytes(const DoubleByteTable& table);

/// Writes the table file for `table` to `path`, replacing any old file in one step (ReplaceFile);
/// false when a write failed, errno telling why (the old file is untouched then). Throws IoError
/// when it cannot be created.
bool SaveItaiji(const std::string& path, const DoubleByteTable& table);

} // namespace quillon
