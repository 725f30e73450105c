// RegionPlan: the library's metadata read once, each calling code's patterns compiled into digit
// automata when a number first needs them, and a number's settled digits found by following the
// steps the library takes in reading it (its prefixes for abroad, the country code, the national
// prefix) and asking every pattern it may apply at each place those steps can start the national
// number.
#include "processing/phone_plan.h"

#include "processing/phone_digit_pattern.h"

#include <phonenumbers/phonemetadata.pb.h>

#include <algorithm>
#include <map>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

// The library's compiled-in metadata, the serialised collection its own instance is built from.
// Its header is not installed, but the two functions are part of the shared library's interface.
namespace i18n::phonenumbers {
int metadata_size();
const void* metadata_get();
} // namespace i18n::phonenumbers

namespace quillon::phone {

namespace {

constexpr std::uint16_t kAnyDigit = 0x3FF;

using i18n::phonenumbers::NumberFormat;
using i18n::phonenumbers::PhoneMetadata;
using i18n::phonenumbers::PhoneMetadataCollection;
using i18n::phonenumbers::PhoneNumberDesc;

// The metadata, parsed once; null when it cannot be read, and then every number is asked of the
// library.
const PhoneMetadataCollection* metadata() {
    static const PhoneMetadataCollection* const collection = []() -> PhoneMetadataCollection* {
        auto parsed = std::make_unique<PhoneMetadataCollection>();
        if (!parsed->ParseFromArray(i18n::phonenumbers::metadata_get(),
                                    i18n::phonenumbers::metadata_size()))
            return nullptr;
        return parsed.release();
    }();
    return collection;
}

bool allDigits(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A format writes the groups of its pattern in their order, each once, with no digit of its own
// between them: then the output's last digits are the number's last digits.
bool writesGroupsInOrder(std::string_view format, std::size_t groups) {
    std::size_t expected = 1;
    for (std::size_t i = 0; i < format.size(); ++i) {
        const char c = format[i];
        if (c == '$') {
            if (i + 1 >= format.size() || format[i + 1] != static_cast<char>('0' + expected) ||
                expected > 9)
                return false;
            ++expected;
            ++i;
        } else if (c >= '0' && c <= '9') {
            return false;
        }
    }
    return expected == groups + 1;
}

// The rule that writes the national prefix before a format's first group, with "$NP" and "$FG"
// as the library expands them: digits may stand only before the group.
bool prefixesFirstGroup(std::string rule, const std::string& nationalPrefix) {
    if (rule.empty())
        return true;
    for (std::size_t at; (at = rule.find("$NP")) != std::string::npos;)
        rule.replace(at, 3, nationalPrefix);
    for (std::size_t at; (at = rule.find("$FG")) != std::string::npos;)
        rule.replace(at, 3, "$1");
    const std::size_t group = rule.find("$1");
    if (group == std::string::npos || rule.find('$') != group)
        return false;
    const std::string_view after = std::string_view(rule).substr(group + 2);
    return after.find('$') == std::string_view::npos &&
           std::none_of(after.begin(), after.end(), [](char c) { return c >= '0' && c <= '9'; });
}

} // namespace

// Every pattern the library may apply to the national numbers of one calling code, over all its
// regions, and the national prefix its main region strips.
struct RegionPlan::Country {
    std::vector<std::pair<DigitPattern, DigitPattern::Match>> patterns;
    std::optional<std::string> nationalPrefix; // none when the main region's rule is no literal
    bool understood = true;                    // every pattern and format within the analysis

    void addPattern(const std::string& text, DigitPattern::Match how) {
        std::optional<DigitPattern> pattern = DigitPattern::compile(text);
        if (!pattern) {
            understood = false;
            return;
        }
        patterns.emplace_back(std::move(*pattern), how);
    }

    void addDesc(const PhoneNumberDesc& desc) {
        if (desc.has_national_number_pattern())
            addPattern(desc.national_number_pattern(), DigitPattern::Match::Whole);
    }

    void addFormat(const NumberFormat& format, const std::string& writtenPrefix) {
        std::optional<DigitPattern> pattern = DigitPattern::compile(format.pattern());
        if (!pattern || !pattern->topLevelGroups() ||
            !writesGroupsInOrder(format.format(), *pattern->topLevelGroups()) ||
            !prefixesFirstGroup(format.national_prefix_formatting_rule(), writtenPrefix)) {
            understood = false;
            return;
        }
        patterns.emplace_back(std::move(*pattern), DigitPattern::Match::Whole);
        for (const std::string& leading : format.leading_digits_pattern())
            addPattern(leading, DigitPattern::Match::Start);
    }

    void addRegion(const PhoneMetadata& region) {
        for (const PhoneNumberDesc* desc :
             {&region.general_desc(), &region.fixed_line(), &region.mobile(), &region.toll_free(),
              &region.premium_rate(), &region.shared_cost(), &region.personal_number(),
              &region.voip(), &region.pager(), &region.uan(), &region.voicemail(),
              &region.no_international_dialling()})
            addDesc(*desc);
        for (const NumberFormat& format : region.number_format())
            addFormat(format, region.national_prefix());
        for (const NumberFormat& format : region.intl_number_format())
            addFormat(format, region.national_prefix());
        if (region.has_leading_digits())
            addPattern(region.leading_digits(), DigitPattern::Match::Start);
    }
};

namespace {

// The literal national prefix `region` strips when reading, "" for none; nothing when its rule
// is a pattern or rewrites what it strips.
std::optional<std::string> literalNationalPrefix(const PhoneMetadata& region) {
    const std::string& prefix = region.national_prefix_for_parsing();
    if (!allDigits(prefix) || !region.national_prefix_transform_rule().empty())
        return std::nullopt;
    return prefix;
}

// The plans of calling codes, each built once when a number first needs it and kept for the
// process; asked only when a formatter meets leading digits it has not seen.
const RegionPlan::Country* countryPlan(int countryCode) {
    static std::mutex guard;
    static std::map<int, std::unique_ptr<RegionPlan::Country>> plans;
    const std::lock_guard lock(guard);
    auto found = plans.find(countryCode);
    if (found != plans.end())
        return found->second.get();
    std::unique_ptr<RegionPlan::Country> plan;
    if (const PhoneMetadataCollection* all = metadata()) {
        const PhoneMetadata* main = nullptr;
        for (const PhoneMetadata& region : all->metadata()) {
            if (region.country_code() != countryCode)
                continue;
            if (!plan)
                plan = std::make_unique<RegionPlan::Country>();
            plan->addRegion(region);
            if (!main || (region.main_country_for_code() && !main->main_country_for_code()))
                main = &region;
        }
        if (plan)
            plan->nationalPrefix = literalNationalPrefix(*main);
    }
    return plans.emplace(countryCode, std::move(plan)).first->second.get();
}

} // namespace

std::shared_ptr<const RegionPlan> RegionPlan::of(const std::string& region) {
    const PhoneMetadataCollection* all = metadata();
    if (!all)
        return nullptr;
    for (const PhoneMetadata& entry : all->metadata()) {
        if (entry.id() != region)
            continue;
        const std::optional<std::string> nationalPrefix = literalNationalPrefix(entry);
        const std::string& internationalCall = entry.international_prefix();
        const Country* own = countryPlan(entry.country_code());
        if (!nationalPrefix || !allDigits(internationalCall) || !own || !own->understood)
            return nullptr;
        std::shared_ptr<RegionPlan> plan(new RegionPlan());
        plan->m_own = own;
        plan->m_countryCode = std::to_string(entry.country_code());
        plan->m_nationalPrefix = *nationalPrefix;
        plan->m_internationalCall = internationalCall;
        return plan;
    }
    return nullptr;
}

namespace {

// Follows one number through the library's reading, raising the depth to every digit a step
// reads, and collects the places a national number may start with the plan applied there.
class Reading {
public:
    explicit Reading(std::string_view digits) : m_digits(digits) { m_alike.fill(kAnyDigit); }

    // Whether `literal` stands at `at`; the digits read to tell count, and a digit that
    // differs from the literal's is alike to every other that differs.
    bool startsWith(std::size_t at, std::string_view literal) {
        for (std::size_t i = 0; i < literal.size(); ++i) {
            if (at + i >= m_digits.size()) {
                reach(m_digits.size());
                return false;
            }
            const std::uint16_t digit = bit(literal[i]);
            if (m_digits[at + i] != literal[i]) {
                narrow(at + i, static_cast<std::uint16_t>(~digit));
                reach(at + i + 1);
                return false;
            }
            narrow(at + i, digit);
        }
        reach(at + literal.size());
        return true;
    }

    // Whether the digit at `at` is a 0, as the library asks before a country code.
    bool zeroAt(std::size_t at) {
        reach(at + 1);
        if (at >= m_digits.size())
            return false;
        const bool zero = m_digits[at] == '0';
        narrow(at, zero ? bit('0') : static_cast<std::uint16_t>(~bit('0')));
        return zero;
    }

    // The digit at `at` read for what it is (a country code's).
    void exactly(std::size_t at) {
        reach(at + 1);
        if (at < m_digits.size())
            narrow(at, bit(m_digits[at]));
    }

    static std::uint16_t bit(char digit) { return static_cast<std::uint16_t>(1u << (digit - '0')); }
    void narrow(std::size_t at, std::uint16_t digits) {
        if (at < m_alike.size())
            m_alike[at] &= static_cast<std::uint16_t>(digits & kAnyDigit);
    }

    // A national number may start at `at`, and after one or two national prefixes there: the
    // library strips the prefix where it finds the country code and again before checking.
    void nationalNumberAt(const RegionPlan::Country& plan, const std::string& prefix,
                          std::size_t at) {
        m_starts.emplace_back(&plan, at);
        for (int strip = 0; strip < 2 && !prefix.empty() && startsWith(at, prefix); ++strip) {
            at += prefix.size();
            m_starts.emplace_back(&plan, at);
        }
    }

    void reach(std::size_t depth) { m_depth = std::max(m_depth, std::min(depth, m_digits.size())); }

    // The depth once every pattern of every start has settled, and the national number's
    // leading zeros (which the library counts) are read.
    std::size_t finish() {
        for (const auto& [plan, at] : m_starts) {
            reach(at);
            const std::string_view national = m_digits.substr(at);
            for (std::size_t zero = at; zeroAt(zero);)
                ++zero;
            for (const auto& [pattern, how] : plan->patterns)
                reach(at + pattern.settledDepth(national, how, m_alike.data() + at));
        }
        return m_depth;
    }

    // What the reading settled, the digits at and after the depth alike to all.
    Settled settled(bool byLibrary) const {
        Settled result{m_depth, byLibrary, {}};
        for (std::size_t i = 0; i < result.alike.size(); ++i)
            result.alike[i] = i < m_depth ? m_alike[i] : kAnyDigit;
        return result;
    }

    std::size_t depth() const noexcept { return m_depth; }

private:
    std::string_view m_digits;
    std::size_t m_depth = 0;
    std::array<std::uint16_t, kMostPatternDigits> m_alike;
    std::vector<std::pair<const RegionPlan::Country*, std::size_t>> m_starts;
};

} // namespace

Settled RegionPlan::settle(bool plus, std::string_view digits) const {
    Reading reading(digits);
    std::size_t base = 0; // where the country code of a number dialled from abroad starts
    if (!plus) {
        reading.nationalNumberAt(*m_own, m_nationalPrefix, 0);
        if (reading.startsWith(0, m_countryCode))
            reading.nationalNumberAt(*m_own, m_nationalPrefix, m_countryCode.size());
        if (m_internationalCall.empty() || !reading.startsWith(0, m_internationalCall)) {
            reading.finish();
            return reading.settled(false);
        }
        // A 0 after the prefix for abroad makes it none, since no country code begins with 0.
        base = m_internationalCall.size();
        if (digits.size() <= base || reading.zeroAt(base)) {
            reading.finish();
            return reading.settled(false);
        }
    }
    // The country code: the first of its one to three digits the library knows. A number with
    // none is the library's to answer, as it may then read the digits again as a national one.
    if (digits.size() <= base || reading.zeroAt(base))
        return reading.settled(true);
    int countryCode = 0;
    std::size_t end = base;
    bool known = false;
    while (!known && end < base + 3 && end < digits.size()) {
        countryCode = countryCode * 10 + (digits[end] - '0');
        reading.exactly(end++);
        known = countryPlan(countryCode) != nullptr;
    }
    const Country* plan = known ? countryPlan(countryCode) : nullptr;
    if (!plan || !plan->understood || !plan->nationalPrefix)
        return reading.settled(true);
    const std::string& prefix =
        std::to_string(countryCode) == m_countryCode ? m_nationalPrefix : *plan->nationalPrefix;
    reading.nationalNumberAt(*plan, prefix, end);
    reading.finish();
    return reading.settled(false);
}

} // namespace quillon::phone
