// The integer notation that definition files, field lists and the settings file accept.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace quillon {

/// Reads `text` as a signed 32-bit whole number the way the platform's conversion does: leading
/// spaces skipped, an optional "+" or "-", then decimal digits, or hexadecimal digits after "$",
/// "x", "X", "0x" or "0X" (up to 32 bits, so "$FFFFFFFF" is -1). Returns nothing for an empty
/// text, any other character, trailing text, or a decimal value outside 32 bits.
std::optional<std::int32_t> ParseInt32(std::string_view text) noexcept;

} // namespace quillon
