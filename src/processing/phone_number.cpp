// PhoneFormatter: a field read into its numbers and extensions by this file's own rules of how
// people write them, each number checked and formatted by the numbering library.
#include "processing/phone_number.h"

#include "text/char_convert.h"
#include "text/cp932_codec.h"

#include <phonenumbers/logger.h>
#include <phonenumbers/phonenumber.pb.h>
#include <phonenumbers/phonenumberutil.h>

#include <algorithm>
#include <array>
#include <unordered_map>
#include <vector>

namespace quillon {

namespace {

using i18n::phonenumbers::PhoneNumber;
using i18n::phonenumbers::PhoneNumberUtil;

// The library's one instance, its metadata parsed on first use. Its methods are const and guard
// their shared regular-expression cache themselves, so any thread may call them. Its default
// logger writes to standard output, which is the converted file when the batch runs as a filter.
const PhoneNumberUtil& library() {
    static const PhoneNumberUtil* const util = [] {
        PhoneNumberUtil* instance = PhoneNumberUtil::GetInstance();
        instance->SetLogger(new i18n::phonenumbers::NullLogger());
        return instance;
    }();
    return *util;
}

// Code page 932 bytes of the word written before an extension, 内線.
constexpr std::string_view kExtensionWord = "\x93\xe0\x90\xfc";

// The signs people write in a number, one character each, as their ASCII forms: full-width
// forms, the ideographic blank, and every dash, hyphen and long vowel mark that stands for "-".
char16_t plainSign(char16_t c) {
    if (c >= 0xFF01 && c <= 0xFF5E)
        return static_cast<char16_t>(c - 0xFEE0);
    switch (c) {
    case u'\t':
    case 0x3000:
        return u' ';
    case 0x2010: // ‐
    case 0x2011:
    case 0x2012:
    case 0x2013:
    case 0x2014:
    case 0x2015: // ―
    case 0x2043:
    case 0x2212: // −
    case 0x2500: // ─
    case 0x2501:
    case 0x30FC: // ー
    case 0xFE58:
    case 0xFE63:
    case 0xFF70: // ｰ
        return u'-';
    default:
        break;
    }
    if (c >= u'A' && c <= u'Z')
        return static_cast<char16_t>(c + (u'a' - u'A'));
    return c;
}

bool isBlank(char16_t c) {
    return c == u' ';
}

std::u16string_view trimmed(std::u16string_view text) {
    while (!text.empty() && isBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

bool isAsciiLetter(char16_t c) {
    return c >= u'a' && c <= u'z';
}

// Words written before a number, longest first where one begins another.
constexpr std::array<std::u16string_view, 11> kLabels = {u"telephone",
                                                         u"phone",
                                                         u"tel",
                                                         u"fax",
                                                         u"mobile",
                                                         u"\u96fb\u8a71\u756a\u53f7" /* 電話番号 */,
                                                         u"\u643a\u5e2f\u96fb\u8a71" /* 携帯電話 */,
                                                         u"\u96fb\u8a71" /* 電話 */,
                                                         u"\u643a\u5e2f" /* 携帯 */,
                                                         u"\u2121" /* ℡ */,
                                                         u"\u260e" /* ☎ */};

// `text` without the labels at its start ("TEL:", "電話 ", "Tel." ...), each with the stops and
// blanks after it. A word of letters counts only when no letter follows it.
std::u16string_view withoutLabels(std::u16string_view text) {
    for (bool found = true; found;) {
        found = false;
        text = trimmed(text);
        for (const std::u16string_view label : kLabels) {
            if (!text.starts_with(label))
                continue;
            const std::u16string_view rest = text.substr(label.size());
            if (isAsciiLetter(label.front()) && !rest.empty() && isAsciiLetter(rest.front()))
                continue;
            text = rest;
            while (!text.empty() &&
                   (text.front() == u'.' || text.front() == u':' || isBlank(text.front())))
                text.remove_prefix(1);
            found = true;
            break;
        }
    }
    return text;
}

// Where an extension begins in `part` and how long its marker is: 内線, "ext", "extension"
// (with an optional stop) or "#".
struct ExtensionMarker {
    std::size_t position = std::u16string_view::npos;
    std::size_t length = 0;
};

ExtensionMarker findExtension(std::u16string_view part) {
    constexpr std::array<std::u16string_view, 4> kMarkers = {u"\u5185\u7dda" /* 内線 */,
                                                             u"extension", u"ext", u"#"};
    for (std::size_t i = 0; i < part.size(); ++i)
        for (const std::u16string_view marker : kMarkers)
            if (part.substr(i).starts_with(marker))
                return {i, marker.size()};
    return {};
}

// One number of a field: what goes to the library, and the extension's digits.
struct WrittenNumber {
    std::string number;    // ASCII digits, a leading "+" when written
    std::string extension; // ASCII digits; empty when none was written
};

// The digits of an extension written after its marker: stops, blanks, hyphens and parentheses
// may stand around them; any other character makes it no extension.
bool readExtension(std::u16string_view text, std::string& digits) {
    for (const char16_t c : text) {
        if (c >= u'0' && c <= u'9')
            digits.push_back(static_cast<char>(c));
        else if (!(isBlank(c) || c == u'.' || c == u':' || c == u'-' || c == u'(' || c == u')'))
            return false;
    }
    return !digits.empty();
}

// The number of one part: digits with blanks, hyphens, stops and parentheses between them, and
// a "+" before the first digit. Letters or any other sign make it no number.
bool readNumber(std::u16string_view text, std::string& number) {
    for (const char16_t c : text) {
        if (c >= u'0' && c <= u'9')
            number.push_back(static_cast<char>(c));
        else if (c == u'+' && number.empty())
            number.push_back('+');
        else if (!(isBlank(c) || c == u'-' || c == u'.' || c == u'(' || c == u')'))
            return false;
    }
    return number.size() > (number.starts_with('+') ? 1u : 0u);
}

bool readPart(std::u16string_view part, WrittenNumber& written) {
    part = trimmed(part);
    const ExtensionMarker marker = findExtension(part);
    if (marker.position != std::u16string_view::npos) {
        if (!readExtension(part.substr(marker.position + marker.length), written.extension))
            return false;
        part = part.substr(0, marker.position);
    }
    return readNumber(part, written.number);
}

// The numbers of a field, as plain signs: empty when it holds nothing but blanks; false when a
// part holds something that is no number, a label with no number after it too.
bool readField(std::u16string_view text, std::vector<WrittenNumber>& numbers) {
    if (trimmed(text).empty())
        return true;
    text = withoutLabels(text);
    for (std::size_t begin = 0;;) {
        const std::size_t slash = text.find(u'/', begin);
        WrittenNumber written;
        if (!readPart(text.substr(begin, slash - begin), written))
            return false;
        numbers.push_back(std::move(written));
        if (slash == std::u16string_view::npos)
            return true;
        begin = slash + 1;
    }
}

} // namespace

// Results of numbers already read, by their plain digits: a list of people holds the same
// number in many records. An empty text stands for an invalid number.
struct PhoneFormatter::Cache {
    static constexpr std::size_t kMostEntries = 1u << 16;
    std::unordered_map<std::string, std::string> results;
    std::u16string text; // the field being read, reused
};

PhoneFormatter::PhoneFormatter(std::string region, int countryCode, PhoneForm form)
    : m_region(std::move(region)), m_countryCode(countryCode), m_form(form),
      m_cache(std::make_unique<Cache>()) {}

PhoneFormatter::PhoneFormatter(const PhoneFormatter& other)
    : m_region(other.m_region), m_countryCode(other.m_countryCode), m_form(other.m_form),
      m_cache(std::make_unique<Cache>()) {}

PhoneFormatter& PhoneFormatter::operator=(const PhoneFormatter& other) {
    if (this != &other) {
        m_region = other.m_region;
        m_countryCode = other.m_countryCode;
        m_form = other.m_form;
        m_cache = std::make_unique<Cache>();
    }
    return *this;
}

PhoneFormatter::PhoneFormatter(PhoneFormatter&&) noexcept = default;
PhoneFormatter& PhoneFormatter::operator=(PhoneFormatter&&) noexcept = default;
PhoneFormatter::~PhoneFormatter() = default;

std::optional<PhoneFormatter> PhoneFormatter::create(std::string_view region, PhoneForm form) {
    if (region.empty())
        region = kDefaultPhoneRegion;
    if (region.size() != 2)
        return std::nullopt;
    std::string code;
    for (const char c : region) {
        if (c >= 'a' && c <= 'z')
            code.push_back(static_cast<char>(c - ('a' - 'A')));
        else if (c >= 'A' && c <= 'Z')
            code.push_back(c);
        else
            return std::nullopt;
    }
    const int countryCode = library().GetCountryCodeForRegion(code);
    if (countryCode == 0)
        return std::nullopt; // includes "ZZ", the library's unknown region
    return PhoneFormatter(std::move(code), countryCode, form);
}

PhoneVerdict PhoneFormatter::format(std::string_view field, std::string& out) {
    out.clear();
    // Full-width digits and letters by the width conversion, then the signs in UTF-16: a
    // character the code page cannot decode stays an escape, which no rule takes for a digit.
    std::string narrow;
    const std::string_view bytes =
        ConvertChars(CharConversion::AlnumToHan, field, narrow) ? std::string_view(narrow) : field;
    std::u16string& text = m_cache->text;
    DecodeCp932(bytes, text);
    std::transform(text.begin(), text.end(), text.begin(), plainSign);

    std::vector<WrittenNumber> numbers;
    if (!readField(text, numbers))
        return PhoneVerdict::Invalid;
    if (numbers.empty())
        return PhoneVerdict::Empty;
    std::string written;
    for (const WrittenNumber& number : numbers) {
        if (!written.empty())
            written.push_back('/');
        if (!formatNumber(number.number, written))
            return PhoneVerdict::Invalid;
        if (!number.extension.empty()) {
            written.push_back(' ');
            written.append(kExtensionWord);
            written.append(number.extension);
        }
    }
    if (m_form != PhoneForm::CheckOnly)
        out = std::move(written);
    return PhoneVerdict::Valid;
}

bool PhoneFormatter::formatNumber(const std::string& number, std::string& out) {
    // No valid number comes near this many digits (E.164 allows 15 with the country code), and
    // such input must not fill the cache with long keys.
    constexpr std::size_t kLongestNumber = 40;
    if (number.size() > kLongestNumber)
        return false;
    auto found = m_cache->results.find(number);
    if (found == m_cache->results.end()) {
        const PhoneNumberUtil& util = library();
        std::string result;
        PhoneNumber parsed;
        if (util.Parse(number, m_region, &parsed) == PhoneNumberUtil::NO_PARSING_ERROR &&
            util.IsValidNumber(parsed)) {
            // A number of another country keeps its country code: its national form would
            // read as a number of this region.
            const bool foreign = parsed.country_code() != m_countryCode;
            switch (m_form) {
            case PhoneForm::National:
                util.Format(parsed,
                            foreign ? PhoneNumberUtil::INTERNATIONAL : PhoneNumberUtil::NATIONAL,
                            &result);
                break;
            case PhoneForm::Digits:
                util.Format(parsed, foreign ? PhoneNumberUtil::E164 : PhoneNumberUtil::NATIONAL,
                            &result);
                std::erase_if(result, [](char c) { return !(c == '+' || (c >= '0' && c <= '9')); });
                break;
            case PhoneForm::E164:
                util.Format(parsed, PhoneNumberUtil::E164, &result);
                break;
            case PhoneForm::International:
                util.Format(parsed, PhoneNumberUtil::INTERNATIONAL, &result);
                break;
            case PhoneForm::CheckOnly:
                result = "+"; // anything but empty: valid
                break;
            }
        }
        if (m_cache->results.size() >= Cache::kMostEntries)
            m_cache->results.clear();
        found = m_cache->results.emplace(number, std::move(result)).first;
    }
    if (found->second.empty())
        return false;
    out.append(found->second);
    return true;
}

const std::string& InvalidPhoneMarker() {
    // 無効な電話番号
    static const std::string marker = "\x96\xb3\x8c\xf8\x82\xc8\x93\x64\x98\x62\x94\xd4\x8d\x86";
    return marker;
}

} // namespace quillon
