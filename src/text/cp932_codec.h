// Code page 932 <-> UTF-16, loss-free for any byte string: the one codec for display, the
// clipboard and the tests that check the byte-level conversions.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace quillon {

// Bytes that code page 932 cannot decode (0x80, 0xA0, 0xFD-0xFF, a lead byte at the end or
// before a byte that cannot trail it, a lead/trail pair the code page leaves undefined) decode,
// byte by byte, to the lone low surrogates U+DC00 + byte ("byte escapes"), and encoding turns any
// U+DC00-U+DCFF back into its byte. Characters split as the conversions of char_convert.h split
// them: an undefined lead/trail pair yields two escapes, so its trail byte is never read as a
// character of its own.
//
// EncodeCp932(DecodeCp932(b)) == b for every byte string b, with one exception the code page
// itself forces: the 398 codes of characters it holds twice come back as the code its encoder
// prefers (NEC row 13 ≒ ≡ ∫ √ ⊥ ∠ ∵ ∩ ∪ as row 2's codes, the NEC-selected IBM extensions
// 0xED40-0xEEFC as 0xFA40-0xFC4B or 0x81CA, and 0xFA4A-0xFA5B Ⅰ-Ⅹ ¬ ㈱ № ℡ ∵ as their row 2 or
// row 13 codes). Decoding the result gives the same text again, so no character is lost; callers
// that must keep a field's bytes exactly keep the original bytes while its text is not edited.
//
// Safe from any thread: each thread opens its own pair of converter descriptors on first use and
// reuses them for every later call, never one per call.

/// First of the 256 byte escapes; U+DC00 + b stands for the undecodable byte b.
inline constexpr char16_t kByteEscapeBase = 0xDC00;

/// Replaces `out` with the UTF-16 form of `bytes`, every undecodable byte as its byte escape.
void DecodeCp932(std::string_view bytes, std::u16string& out);
/// Returns the UTF-16 form of `bytes`, every undecodable byte as its byte escape.
std::u16string DecodeCp932(std::string_view bytes);

/// Replaces `out` with the code page 932 bytes of `text`: byte escapes become their bytes, and
/// each character (a surrogate pair counts as one, an unpaired surrogate too) that the code page
/// cannot encode becomes '?'; returns how many became '?' (0: the text was encoded faithfully).
/// A high surrogate right before an escape pairs with it, as UTF-16 reads it.
std::size_t EncodeCp932(std::u16string_view text, std::string& out);
/// Returns the code page 932 bytes of `text` (unencodable characters as '?').
std::string EncodeCp932(std::u16string_view text);

/// True when the system's code page 932 converter could be opened; without it decoding escapes
/// every byte from 0x80 up and encoding writes '?' for every character outside ASCII.
bool Cp932ConverterAvailable();

} // namespace quillon
