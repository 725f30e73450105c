// PhoneFormatter: a field read into its numbers and extensions by this file's own rules of how
// people write them, each number checked and formatted by the numbering library.
#include "processing/phone_number.h"

#include "processing/phone_digit_pattern.h"
#include "processing/phone_plan.h"

#include "text/char_convert.h"
#include "text/cp932_codec.h"

#include <phonenumbers/logger.h>
#include <phonenumbers/phonenumber.pb.h>
#include <phonenumbers/phonenumberutil.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <mutex>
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
    for (std::size_t i = 0; i < part.size(); ++i) {
        const char16_t c = part[i];
        if (c != u'\u5185' && c != u'e' && c != u'#')
            continue; // no marker begins here: most characters are digits
        for (const std::u16string_view marker : kMarkers)
            if (part.substr(i).starts_with(marker))
                return {i, marker.size()};
    }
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

// What one pass over a field of digits and separators alone found.
enum class PlainField : std::uint8_t {
    Other,    // another character: the field is read by the whole rules
    Blank,    // nothing but blanks
    NoNumber, // no digit, or a "+" after one
    Number,   // the number, as readNumber reads it
};

// The ASCII sign a character of code page 932 stands for in a number, when it is a digit, a
// blank, "+", one of readNumber's separators or their full-width and dash forms, as plainSign
// reads them; 0 for any other character. `size` is set to its bytes.
char plainByte(std::string_view field, std::size_t at, std::size_t& size) {
    const auto lead = static_cast<unsigned char>(field[at]);
    size = 1;
    if (lead < 0x80)
        return lead == '\t' ? ' ' : static_cast<char>(lead);
    if (lead == 0xB0)
        return '-'; // ｰ
    if ((lead != 0x81 && lead != 0x82) || at + 1 >= field.size())
        return 0;
    size = 2;
    const auto trail = static_cast<unsigned char>(field[at + 1]);
    if (lead == 0x82)
        return trail >= 0x4F && trail <= 0x58 ? static_cast<char>('0' + (trail - 0x4F)) : 0;
    switch (trail) {
    case 0x40: // the ideographic blank
        return ' ';
    case 0x44: // ．
        return '.';
    case 0x5B: // ー
    case 0x5C: // ―
    case 0x5D: // ‐
    case 0x7C: // －
        return '-';
    case 0x69: // （
        return '(';
    case 0x6A: // ）
        return ')';
    case 0x7B: // ＋
        return '+';
    default:
        return 0;
    }
}

// Most fields are one number of digits, blanks, hyphens, stops and parentheses, in either width:
// no label, extension or second number can stand in them, so they are read in one pass by the
// rules readNumber applies to a part, with the answer the whole rules give, and without the
// code page's converter.
PlainField readPlainNumber(std::string_view field, std::string& number) {
    bool blank = true;
    bool misplacedPlus = false;
    for (std::size_t at = 0, size = 0; at < field.size(); at += size) {
        const char c = plainByte(field, at, size);
        if (c >= '0' && c <= '9') {
            number.push_back(c);
        } else if (c == '+') {
            if (number.empty())
                number.push_back('+');
            else
                misplacedPlus = true;
        } else if (c == ' ') {
            continue;
        } else if (!(c == '-' || c == '.' || c == '(' || c == ')')) {
            return PlainField::Other;
        }
        blank = false;
    }
    if (blank)
        return PlainField::Blank;
    if (misplacedPlus || number.size() <= (number.starts_with('+') ? 1u : 0u))
        return PlainField::NoNumber;
    return PlainField::Number;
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

} // namespace

// The library's answer for every number whose leading digits reach one leaf of the cache.
struct CachedAnswer {
    static constexpr char kCarried = '*'; // in a written answer: the next digit of the number
    enum class Kind : std::uint8_t { Invalid, Written, AskLibrary };
    Kind kind = Kind::Invalid;
    std::size_t carriedFrom = 0; // the first digit the marks stand for
    std::string written;         // with kCarried marks
};

namespace {

// The answer of a valid number whose output is `result`, the digits from `carriedFrom` on
// carried: they are the output's last digits, in order. Should the output show otherwise, or
// hold the mark itself, numbers of its kind are asked of the library.
CachedAnswer carriedAnswer(const std::string& result, std::string_view digits,
                           std::size_t carriedFrom) {
    CachedAnswer answer{CachedAnswer::Kind::Written, carriedFrom, result};
    std::size_t carried = digits.size();
    for (std::size_t i = answer.written.size(); i-- > 0 && carried > carriedFrom;) {
        char& c = answer.written[i];
        if (c < '0' || c > '9')
            continue;
        if (c != digits[--carried])
            break;
        c = CachedAnswer::kCarried;
    }
    if (carried != carriedFrom ||
        std::count(result.begin(), result.end(), CachedAnswer::kCarried) != 0) {
        answer.kind = CachedAnswer::Kind::AskLibrary;
        answer.written.clear();
    }
    return answer;
}

} // namespace

// What the library made of numbers, by the leading digits that settle it (see RegionPlan): a
// tree of digits under each length and "+", whose leaves hold the output with a mark for each
// later digit, carried over in order. A list of people shares few such leading digits, so the
// library is asked about a few hundred numbers however long the list is. Copies of a formatter
// on many threads share one tree: reading it takes no lock, as nodes and answers are written in
// full before the slot that leads to them is published, and never move or change after; adding
// to it takes a lock, after the library was asked.
struct PhoneFormatter::Cache {
    // Slots are 0 while unknown, a node's index, or ~ the index of an answer.
    using Node = std::array<std::atomic<std::int32_t>, 10>;
    static constexpr std::size_t kBlock = 4096;    // nodes or answers allocated together
    static constexpr std::size_t kMostBlocks = 16; // then numbers not yet seen ask the library
    struct NodeBlock {
        std::array<Node, kBlock> nodes{};
    };
    struct AnswerBlock {
        std::array<CachedAnswer, kBlock> answers;
    };

    std::array<std::atomic<std::int32_t>, 2 * (phone::kMostPatternDigits + 1)> roots{};
    std::array<std::atomic<NodeBlock*>, kMostBlocks> nodeBlocks{};
    std::array<std::atomic<AnswerBlock*>, kMostBlocks> answerBlocks{};
    std::shared_ptr<const phone::RegionPlan> plan; // null: every number asked of the library

    std::atomic<bool> full{false}; // no more room: new digits are asked of the library alone
    std::mutex adding;             // held by a thread that adds to the tree
    std::size_t nodeCount = 1;     // node 0 is never used, so that 0 means unknown
    std::size_t answerCount = 0;   // both under `adding`

    explicit Cache(std::shared_ptr<const phone::RegionPlan> regionPlan)
        : plan(std::move(regionPlan)) {}
    Cache(const Cache&) = delete;
    Cache& operator=(const Cache&) = delete;
    ~Cache() {
        for (std::size_t b = 0; b < kMostBlocks; ++b) {
            delete nodeBlocks[b].load();
            delete answerBlocks[b].load();
        }
    }

    std::atomic<std::int32_t>& root(bool plus, std::size_t length) {
        return roots[(plus ? phone::kMostPatternDigits + 1 : 0) + length];
    }
    std::atomic<std::int32_t>& slot(std::int32_t node, char digit) {
        const auto index = static_cast<std::size_t>(node);
        return nodeBlocks[index / kBlock]
            .load(std::memory_order_acquire)
            ->nodes[index % kBlock][static_cast<std::size_t>(digit - '0')];
    }
    const CachedAnswer& answer(std::int32_t slotValue) {
        const auto index = static_cast<std::size_t>(~slotValue);
        return answerBlocks[index / kBlock]
            .load(std::memory_order_acquire)
            ->answers[index % kBlock];
    }

    // Puts `answer` where the digits settled lead, making the nodes not yet there, under every
    // digit alike to the number's own at each place. A slot found taken was filled for alike
    // digits already, which lead where these would.
    void publish(bool plus, std::string_view digits, const phone::Settled& settled,
                 CachedAnswer answer) {
        const std::lock_guard lock(adding);
        const std::int32_t index = newAnswer(std::move(answer));
        if (index < 0)
            return; // full: numbers not seen yet ask the library
        std::atomic<std::int32_t>* at = &root(plus, digits.size());
        std::int32_t node = 0; // the node whose slots `at` is among; 0 for the root
        for (std::size_t d = 0;; ++d) {
            std::int32_t value = at->load(std::memory_order_relaxed);
            if (d == settled.depth) {
                if (value == 0)
                    fill(node, d == 0 ? 0 : settled.alike[d - 1], digits, d, at, ~index);
                return;
            }
            if (value < 0)
                return; // an answer above: the plan disagrees with itself about these digits
            if (value == 0) {
                value = newNode();
                if (value < 0)
                    return;
                fill(node, d == 0 ? 0 : settled.alike[d - 1], digits, d, at, value);
            }
            node = value;
            at = &slot(node, digits[d]);
        }
    }

    // Stores `value` in `at` and, below `node`, in the empty slots of the digits alike to the
    // one before place `d`.
    void fill(std::int32_t node, std::uint16_t alike, std::string_view digits, std::size_t d,
              std::atomic<std::int32_t>* at, std::int32_t value) {
        at->store(value, std::memory_order_release);
        if (node == 0 || d == 0)
            return;
        for (int digit = 0; digit < 10; ++digit) {
            if ((alike & (1 << digit)) == 0 || digit == digits[d - 1] - '0')
                continue;
            std::atomic<std::int32_t>& other = slot(node, static_cast<char>('0' + digit));
            if (other.load(std::memory_order_relaxed) == 0)
                other.store(value, std::memory_order_release);
        }
    }

    // Under `adding`: a new node or answer index, or -1 when the tree is full.
    std::int32_t newNode() {
        if (!grow(nodeBlocks, nodeCount)) {
            full.store(true, std::memory_order_relaxed);
            return -1;
        }
        return static_cast<std::int32_t>(nodeCount++);
    }
    std::int32_t newAnswer(CachedAnswer value) {
        if (!grow(answerBlocks, answerCount)) {
            full.store(true, std::memory_order_relaxed);
            return -1;
        }
        answerBlocks[answerCount / kBlock].load()->answers[answerCount % kBlock] = std::move(value);
        return static_cast<std::int32_t>(answerCount++);
    }
    template <class Block>
    static bool grow(std::array<std::atomic<Block*>, kMostBlocks>& blocks, std::size_t count) {
        if (count / kBlock >= kMostBlocks)
            return false;
        if (!blocks[count / kBlock].load(std::memory_order_relaxed))
            blocks[count / kBlock].store(new Block(), std::memory_order_release);
        return true;
    }
};

PhoneFormatter::PhoneFormatter(std::string region, int countryCode, PhoneForm form,
                               std::shared_ptr<const phone::RegionPlan> plan)
    : m_region(std::move(region)), m_countryCode(countryCode), m_form(form),
      m_cache(std::make_shared<Cache>(std::move(plan))) {}

PhoneFormatter::PhoneFormatter(const PhoneFormatter&) = default;
PhoneFormatter& PhoneFormatter::operator=(const PhoneFormatter&) = default;
PhoneFormatter::PhoneFormatter(PhoneFormatter&&) noexcept = default;
PhoneFormatter& PhoneFormatter::operator=(PhoneFormatter&&) noexcept = default;
PhoneFormatter::~PhoneFormatter() = default;

std::optional<PhoneFormatter> PhoneFormatter::create(std::string_view region, PhoneForm form,
                                                     bool askLibraryForEach) {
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
    std::shared_ptr<const phone::RegionPlan> plan =
        askLibraryForEach ? nullptr : phone::RegionPlan::of(code);
    return PhoneFormatter(std::move(code), countryCode, form, std::move(plan));
}

PhoneVerdict PhoneFormatter::format(std::string_view field, std::string& out) {
    out.clear();
    std::string plain;
    switch (readPlainNumber(field, plain)) {
    case PlainField::Blank:
        return PhoneVerdict::Empty;
    case PlainField::NoNumber:
        return PhoneVerdict::Invalid;
    case PlainField::Number:
        m_written.clear();
        if (!formatNumber(plain, m_written))
            return PhoneVerdict::Invalid;
        if (m_form != PhoneForm::CheckOnly)
            out = m_written;
        return PhoneVerdict::Valid;
    case PlainField::Other:
        break;
    }
    std::u16string& text = m_text;
    if (std::all_of(field.begin(), field.end(),
                    [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
        // Most fields: ASCII, which the code page maps to itself and the width conversion
        // leaves alone.
        text.resize(field.size());
        std::transform(field.begin(), field.end(), text.begin(),
                       [](char c) { return plainSign(static_cast<char16_t>(c)); });
    } else {
        // Full-width digits and letters by the width conversion, then the signs in UTF-16: a
        // character the code page cannot decode stays an escape, which no rule takes for a digit.
        std::string narrow;
        const std::string_view bytes = ConvertChars(CharConversion::AlnumToHan, field, narrow)
                                           ? std::string_view(narrow)
                                           : field;
        DecodeCp932(bytes, text);
        std::transform(text.begin(), text.end(), text.begin(), plainSign);
    }
    if (trimmed(text).empty())
        return PhoneVerdict::Empty;

    // The numbers joined by "/", each read and formatted in turn; a label with no number after
    // it, or any part that is no number, makes the whole field invalid.
    const std::u16string_view numbers = withoutLabels(text);
    std::string& written = m_written;
    written.clear();
    for (std::size_t begin = 0;;) {
        const std::size_t slash = numbers.find(u'/', begin);
        WrittenNumber number;
        if (!readPart(numbers.substr(begin, slash - begin), number))
            return PhoneVerdict::Invalid;
        if (!written.empty())
            written.push_back('/');
        if (!formatNumber(number.number, written))
            return PhoneVerdict::Invalid;
        if (!number.extension.empty()) {
            written.push_back(' ');
            written.append(kExtensionWord);
            written.append(number.extension);
        }
        if (slash == std::u16string_view::npos)
            break;
        begin = slash + 1;
    }
    if (m_form != PhoneForm::CheckOnly)
        out = written;
    return PhoneVerdict::Valid;
}

bool PhoneFormatter::formatNumber(const std::string& number, std::string& out) {
    // No valid number comes near this many digits (E.164 allows 15 with the country code).
    constexpr std::size_t kLongestNumber = 40;
    if (number.size() > kLongestNumber)
        return false;
    const bool plus = number.front() == '+';
    const std::string_view digits = std::string_view(number).substr(plus ? 1 : 0);
    Cache& cache = *m_cache;
    if (!cache.plan || digits.size() > phone::kMostPatternDigits)
        return askLibrary(number, out);
    std::int32_t at = cache.root(plus, digits.size()).load(std::memory_order_acquire);
    for (std::size_t depth = 0; at > 0 && depth < digits.size(); ++depth)
        at = cache.slot(at, digits[depth]).load(std::memory_order_acquire);
    if (at > 0)
        return askLibrary(number, out); // no answer at full length: cannot happen
    if (at == 0)
        return cache.full.load(std::memory_order_relaxed) ? askLibrary(number, out)
                                                          : learn(number, plus, digits, out);
    const CachedAnswer& answer = cache.answer(at);
    switch (answer.kind) {
    case CachedAnswer::Kind::Invalid:
        return false;
    case CachedAnswer::Kind::AskLibrary:
        return askLibrary(number, out);
    case CachedAnswer::Kind::Written:
        break;
    }
    std::size_t carried = answer.carriedFrom;
    for (const char c : answer.written)
        out.push_back(c == CachedAnswer::kCarried ? digits[carried++] : c);
    return true;
}

bool PhoneFormatter::learn(const std::string& number, bool plus, std::string_view digits,
                           std::string& out) {
    // The plan and the library are asked before the lock is taken: two threads meeting the
    // same new digits at once both ask, and the second finds the first one's answer in place.
    phone::Settled settled = m_cache->plan->settle(plus, digits);
    std::string result;
    std::size_t nationalLength = 0;
    const bool valid = askLibrary(number, result, &nationalLength);
    CachedAnswer answer;
    if (settled.byLibrary) {
        answer.kind = CachedAnswer::Kind::AskLibrary;
    } else if (!valid) {
        answer.kind = CachedAnswer::Kind::Invalid;
    } else if (m_form == PhoneForm::CheckOnly) {
        answer.kind = CachedAnswer::Kind::Written; // nothing is written for a check
    } else {
        // The national number's digits are carried; the digits before it (a national prefix,
        // a country code) are written as the library wrote them, so only they stand for
        // themselves.
        const std::size_t carriedFrom = digits.size() - std::min(nationalLength, digits.size());
        for (std::size_t i = 0; i < carriedFrom && i < settled.alike.size(); ++i)
            settled.alike[i] = static_cast<std::uint16_t>(1u << (digits[i] - '0'));
        answer = carriedAnswer(result, digits, carriedFrom);
    }
    if (valid)
        out.append(result);
    m_cache->publish(plus, digits, settled, std::move(answer));
    return valid;
}

bool PhoneFormatter::askLibrary(const std::string& number, std::string& out,
                                std::size_t* nationalLength) const {
    const PhoneNumberUtil& util = library();
    PhoneNumber parsed;
    if (util.Parse(number, m_region, &parsed) != PhoneNumberUtil::NO_PARSING_ERROR ||
        !util.IsValidNumber(parsed))
        return false;
    if (nationalLength) {
        std::string national;
        util.GetNationalSignificantNumber(parsed, &national);
        *nationalLength = national.size();
    }
    // A number of another country keeps its country code: its national form would read as a
    // number of this region.
    const bool foreign = parsed.country_code() != m_countryCode;
    std::string result;
    switch (m_form) {
    case PhoneForm::National:
        util.Format(parsed, foreign ? PhoneNumberUtil::INTERNATIONAL : PhoneNumberUtil::NATIONAL,
                    &result);
        break;
    case PhoneForm::Digits:
        util.Format(parsed, foreign ? PhoneNumberUtil::E164 : PhoneNumberUtil::NATIONAL, &result);
        std::erase_if(result, [](char c) { return !(c == '+' || (c >= '0' && c <= '9')); });
        break;
    case PhoneForm::E164:
        util.Format(parsed, PhoneNumberUtil::E164, &result);
        break;
    case PhoneForm::International:
        util.Format(parsed, PhoneNumberUtil::INTERNATIONAL, &result);
        break;
    case PhoneForm::CheckOnly:
        break; // valid, and nothing is written
    }
    out.append(result);
    return true;
}

const std::string& InvalidPhoneMarker() {
    // 無効な電話番号
    static const std::string marker = "\x96\xb3\x8c\xf8\x82\xc8\x93\x64\x98\x62\x94\xd4\x8d\x86";
    return marker;
}

} // namespace quillon
