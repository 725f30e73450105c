// How many leading digits of a number the numbering library reads to decide how the number is
// read, checked and written, worked out from the library's own metadata: numbers that share
// those digits, their length and their "+" are treated alike, so the library's answer for one
// of them stands for all.
#pragma once

#include "processing/phone_digit_pattern.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace quillon::phone {

/// What the leading digits of one number settle.
struct Settled {
    std::size_t depth = 0;  ///< leading digits read; every number sharing them is treated alike
    bool byLibrary = false; ///< numbers sharing them follow rules beyond this analysis: ask the
                            ///< library for each of them
    /// For each leading digit, the digits (bit d for digit d) that may stand in its place with
    /// the number still treated alike; the number's own digit is always among them.
    std::array<std::uint16_t, kMostPatternDigits> alike{};
};

/// The rules the library reads numbers by in one region, compiled once and read-only, so any
/// thread may ask them.
class RegionPlan {
public:
    /// The plan of `region` (the library's upper-case code), or null when the region's own rules
    /// of reading a number are beyond this analysis; then every number is asked of the library.
    static std::shared_ptr<const RegionPlan> of(const std::string& region);

    /// The leading digits of `digits` (ASCII digits, `plus` when a "+" was written before them)
    /// that settle what the library makes of every number of the same length and the same "+"
    /// that begins with them, or with digits alike to them: whether it is valid, in which
    /// country, and the output of every form, in which its national number's digits appear in
    /// their order. A number longer than kMostPatternDigits is never asked.
    Settled settle(bool plus, std::string_view digits) const;

    struct Country;

private:
    RegionPlan() = default;

    const Country* m_own = nullptr;  // the plan of the region's calling code
    std::string m_countryCode;       // its digits
    std::string m_nationalPrefix;    // stripped when read; empty for none
    std::string m_internationalCall; // the prefix dialled for abroad; empty for none
};

} // namespace quillon::phone
