// Phone numbers as people write them, read, checked and written in one form by the numbering
// library's metadata: the engine of the phone-number step.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace quillon {

namespace phone {
class RegionPlan;
}

/// How a valid number is written back (TProcDef::CnvKind of the phone-number step).
enum class PhoneForm : std::uint8_t {
    National = 0,      ///< 03-1234-5678, the region's own national form
    Digits = 1,        ///< 0312345678
    E164 = 2,          ///< +81312345678
    International = 3, ///< +81 3-1234-5678
    CheckOnly = 4,     ///< the field stays as it is; only its validity counts
};

/// What reading one field found.
enum class PhoneVerdict : std::uint8_t {
    Empty,   ///< nothing but blanks: stays as it is and is not counted
    Valid,   ///< every number in it is valid
    Invalid, ///< something in it is not a valid number: never rewritten
};

/// The region the numbers are read in when the step names none.
inline constexpr std::string_view kDefaultPhoneRegion = "JP";

/// Reads phone fields (code page 932 bytes) and writes valid ones in one form. The library's
/// metadata and the region's plan are built once per process and read-only; copies share one
/// cache of answers, which a copy reads without a lock and adds to under one. A copy is used by
/// one thread at a time; give each thread its own copy.
class PhoneFormatter {
public:
    /// A formatter for numbers written in `region` (two letters, either case; empty for
    /// kDefaultPhoneRegion), or nothing when the library knows no such region. It asks the
    /// library once for all numbers that the same leading digits settle (see RegionPlan); with
    /// `askLibraryForEach` it asks for every number, the answers the others are held to.
    static std::optional<PhoneFormatter> create(std::string_view region, PhoneForm form,
                                                bool askLibraryForEach = false);

    /// Reads `field` as a person writes it: full-width digits and signs, hyphens and dashes of
    /// every kind, parentheses, blanks, a leading label ("TEL", "電話", "Tel." ...), an extension
    /// (内線 123, ext. 123, #123) and several numbers joined by "/". On Valid, `out` holds the
    /// field written in the formatter's form, each number followed by its extension as
    /// " 内線123" and the numbers joined by "/" (for CheckOnly it stays empty, since the field
    /// stays as it is); on Empty and Invalid `out` is left empty. Throws only for lack of memory.
    PhoneVerdict format(std::string_view field, std::string& out);

    /// The region as the library names it (upper-case letters).
    const std::string& region() const noexcept { return m_region; }
    PhoneForm form() const noexcept { return m_form; }

    PhoneFormatter(const PhoneFormatter& other);
    PhoneFormatter& operator=(const PhoneFormatter& other);
    PhoneFormatter(PhoneFormatter&&) noexcept;
    PhoneFormatter& operator=(PhoneFormatter&&) noexcept;
    ~PhoneFormatter();

private:
    struct Cache;

    PhoneFormatter(std::string region, int countryCode, PhoneForm form,
                   std::shared_ptr<const phone::RegionPlan> plan);
    // Each appends the number's output to `out` and returns true when it is valid.
    bool formatNumber(const std::string& number, std::string& out);
    bool learn(const std::string& number, bool plus, std::string_view digits, std::string& out);
    bool askLibrary(const std::string& number, std::string& out,
                    std::size_t* nationalLength = nullptr) const;

    std::string m_region;
    int m_countryCode = 0; // the region's calling code: numbers with another one are foreign
    PhoneForm m_form = PhoneForm::National;
    std::shared_ptr<Cache> m_cache; // shared by copies
    std::u16string m_text;          // the field being read, reused
    std::string m_written;          // its output, reused
};

/// The text written into the marker field of a record holding an invalid number (code page 932).
const std::string& InvalidPhoneMarker();

} // namespace quillon
