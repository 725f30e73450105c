// Data files in UTF-8 as well as in code page 932: detection, and the conversion of whole files
// to and from the code page 932 bytes that records hold, without losing a character.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace quillon {

/// The encoding of a data file. Auto is only a choice when reading: it is resolved by
/// DetectEncoding.
enum class TextEncoding { Auto, Cp932, Utf8, Utf8Bom };

/// The encoding of `bytes`: Utf8Bom when they start with the UTF-8 byte order mark, Utf8 when they
/// are valid UTF-8 with at least one byte above 0x7F, Cp932 otherwise (ASCII-only text too).
TextEncoding DetectEncoding(std::string_view bytes) noexcept;

/// DetectEncoding over a text given in pieces, so that a large file need not be held to learn
/// its encoding: the pieces fed in order give the result DetectEncoding gives their whole.
class EncodingDetector {
public:
    /// Takes the next piece of the text.
    void feed(std::string_view piece) noexcept;
    /// What DetectEncoding says of all the pieces fed so far.
    TextEncoding result() const noexcept;

private:
    std::size_t m_seen = 0;       // bytes fed so far
    bool m_bom = false;           // the text starts with the UTF-8 byte order mark
    bool m_invalid = false;       // some bytes are not UTF-8
    bool m_high = false;          // some character is above 0x7F
    unsigned char m_start[3]{};   // the first bytes, for the byte order mark
    unsigned char m_pending[4]{}; // a sequence cut by the end of the last piece
    std::size_t m_pendingSize = 0;
};

/// The characters of one document that code page 932 lacks, each standing in the records for one
/// code of the code page's user-defined area (0xF040-0xF9FC), for as long as the document is open.
/// The steps see such a character as the double-byte character of its code; a UTF-8 save writes
/// the character itself again.
class ForeignChars {
public:
    /// How many codes the user-defined area has.
    static constexpr std::size_t kCapacity = 1880;

    bool empty() const noexcept { return m_codes.empty(); }
    std::size_t size() const noexcept { return m_codes.size(); }
    /// The character that `code` (lead byte * 256 + trail byte) stands for, or 0 when none.
    char32_t charOf(std::uint16_t code) const noexcept;
    /// The code that stands for `c`, or 0 when none.
    std::uint16_t codeOf(char32_t c) const noexcept;
    /// Makes `code` stand for `c`; neither may be taken yet.
    void add(std::uint16_t code, char32_t c);

    /// Notes that the text read used the user-defined code `code` for a character of its own (a
    /// private-use character), and that this map is the reader's account of every user-defined
    /// code in the records.
    void addOwn(std::uint16_t code);
    /// Makes this map the reader's account of the user-defined codes even when it notes none.
    void setFromReader() noexcept { m_fromReader = true; }
    /// True when the map is the reader's account: every user-defined code in the records then
    /// came from the reader, and one that did not is a character damaged on the way.
    bool fromReader() const noexcept { return m_fromReader; }
    /// True when the reader handed out `code`: a lacking character's code, or one the text used
    /// itself.
    bool handedOut(std::uint16_t code) const noexcept;

private:
    std::unordered_map<std::uint16_t, char32_t> m_chars; // by code
    std::unordered_map<char32_t, std::uint16_t> m_codes; // by character
    std::vector<bool> m_own;                             // by user-defined index, once any
    bool m_fromReader = false;
};

/// Why a conversion was refused; `code` is an ErrorCode of the message table (0: none) and
/// `argument` its "%s" text.
struct EncodingProblem {
    int code = 0;
    std::string argument;
    explicit operator bool() const noexcept { return code != 0; }
};

/// Replaces `out` with the code page 932 bytes of the UTF-8 text `utf8` (a leading byte order
/// mark dropped) and `chars` with the characters the code page lacks, each given a user-defined
/// code that the text does not use itself. A character counts as lacking when the code page has
/// no code that decodes to it again, so nothing changes on the way back. Refused, with `out`
/// and `chars` empty, when the text is not valid UTF-8 (the argument names the line) or has more
/// lacking characters than free codes. `chars` is the reader's account of the user-defined codes
/// (see ForeignChars::fromReader).
EncodingProblem Utf8ToCp932(std::string_view utf8, std::string& out, ForeignChars& chars);

/// Appends to `out` the UTF-8 form of the code page 932 bytes `bytes`, whose user-defined codes
/// in `chars` become their characters again. A character that decodes to nothing (see
/// FindUndecodable) is appended as its own bytes; returns false when there was one.
bool Cp932ToUtf8(std::string_view bytes, const ForeignChars& chars, std::string& out);

/// The offset of the first character of `bytes` that a UTF-8 save cannot write (a byte or pair
/// that code page 932 does not define), or npos when there is none.
std::size_t FindUndecodable(std::string_view bytes);

/// The offset of the first double-byte character of `bytes` whose code stands for a character
/// of `chars`, or npos when there is none.
std::size_t FindForeign(std::string_view bytes, const ForeignChars& chars);

/// The offset of the first user-defined code (lead byte 0xF0-0xF9) of `bytes` that `chars`, a
/// reader's account (fromReader()), did not hand out, or npos when there is none or `chars` is
/// no such account.
std::size_t FindStrayUserCode(std::string_view bytes, const ForeignChars& chars);

/// Replaces in `bytes` each code that FindStrayUserCode would find by "〓".
void ReplaceStrayUserCodes(std::string& bytes, const ForeignChars& chars);

/// Replaces in `bytes` each character of `chars` by "〓" (0x81AC).
void ReplaceForeign(std::string& bytes, const ForeignChars& chars);

/// Replaces in `bytes` each character that FindUndecodable would find by "〓".
void ReplaceUndecodable(std::string& bytes);

/// The UTF-8 bytes of the code point `c`.
std::string Utf8Of(char32_t c);

} // namespace quillon
