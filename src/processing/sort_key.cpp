// The sort step's keys: its key fields, and the byte strings whose plain order is its order.
#include "processing/sort_key.h"

#include "core/messages.h"
#include "core/sjis.h"
#include "processing/field_list.h"
#include "processing/key_folding.h"
#include "processing/step_support.h"
#include "text/text_encoding.h"

#include <cstdint>

namespace quillon {

namespace {

// Appends `value` with the byte 0x00 written 0x00 0xFF.
void appendPlainValue(std::string& out, std::string_view value) {
    std::size_t pos = 0;
    while (pos < value.size()) {
        std::size_t zero = value.find('\0', pos);
        if (zero == std::string_view::npos) {
            out.append(value.substr(pos));
            return;
        }
        out.append(value.substr(pos, zero - pos));
        out += '\0';
        out += '\xFF';
        pos = zero + 1;
    }
}

// Appends `value` with its characters of `mapped` in their own order: the byte 0xFF is written
// 0xFF 0x01 and a mapped character 0xFF 0x02 and its code point in three bytes, so it sorts
// after every byte and character of the code page and by its code point among its kind, and
// distinct values still encode differently. Characters are found by the code page's own rule.
void appendMappedValue(std::string& out, std::string_view value, const ForeignChars& mapped) {
    for (std::size_t i = 0; i < value.size();) {
        const auto b = static_cast<unsigned char>(value[i]);
        const bool pair = sjis::isLeadByte(b) && i + 1 < value.size() &&
                          sjis::isTrailByte(static_cast<unsigned char>(value[i + 1]));
        if (pair && sjis::isUserAreaLead(b)) {
            const auto code =
                static_cast<std::uint16_t>(b << 8 | static_cast<unsigned char>(value[i + 1]));
            if (const char32_t c = mapped.charOf(code); c != 0) {
                out += '\xFF';
                out += '\x02';
                out += static_cast<char>(c >> 16 & 0xFF);
                out += static_cast<char>(c >> 8 & 0xFF);
                out += static_cast<char>(c & 0xFF);
                i += 2;
                continue;
            }
        }
        for (const std::size_t end = i + (pair ? 2 : 1); i < end; ++i) {
            const char byte = value[i];
            if (byte == '\0') {
                out += '\0';
                out += '\xFF';
            } else if (byte == '\xFF') {
                out += '\xFF';
                out += '\x01';
            } else {
                out += byte;
            }
        }
    }
}

// Appends one value as it compares: `mapped` may be null.
void appendValue(std::string& out, std::string_view value, const ForeignChars* mapped) {
    if (mapped)
        appendMappedValue(out, value, *mapped);
    else
        appendPlainValue(out, value);
    out += '\0';
    out += '\0';
}

// Appends one present key value of `plan`. Folded, the folded text stands for the value, so
// values that fold alike are equal keys. In reading order, the reading units decide first; not
// folded, the value's own encoding follows them, so only equal values are equal keys.
void appendKeyValue(std::string& out, std::string_view value, const SortKeyPlan& plan) {
    const ForeignChars* mapped = plan.mapped.get();
    std::string folded;
    if (plan.folding) {
        plan.folding->appendFolded(folded, value);
        if (!plan.reading) {
            appendValue(out, folded, mapped);
            return;
        }
    }
    if (plan.reading) {
        AppendReadingUnits(out, plan.folding ? std::string_view(folded) : value, mapped);
        if (plan.folding)
            return;
    }
    appendValue(out, value, mapped);
}

// Every record's keys are written once, before sorting, as one byte string that compares by
// plain byte order (memcmp, then length) exactly as the key comparison orders the records, so
// the sort reads a compact buffer instead of chasing each record's fields:
// - a missing field is the byte 0x00 and a present one 0x01 followed by its value, so a missing
//   field sorts before every value, the empty one included;
// - in a value, the byte 0x00 is written 0x00 0xFF and the value ends with 0x00 0x00, so a value
//   that is a prefix of another sorts first and no encoding is a prefix of another (with mapped
//   characters, see appendMappedValue; folded and in reading order, see appendKeyValue);
// - a descending key has every byte of its encoding complemented, which reverses its order.
// A key field that neither record has encodes alike in both, so it counts as equal; the keys are
// taken in field order, whatever their order in the key list.
void appendKey(std::string& out, const Record& record, const SortKeyPlan& plan) {
    for (const SortKeyField& key : plan.fields) {
        const std::size_t begin = out.size();
        if (key.field >= record.fieldCount()) {
            out += '\0';
        } else {
            out += '\1';
            appendKeyValue(out, record.field(key.field), plan);
        }
        if (key.descending)
            for (std::size_t i = begin; i < out.size(); ++i)
                out[i] = static_cast<char>(~static_cast<unsigned char>(out[i]));
    }
}

} // namespace

std::vector<SortKeyField> SortKeyFields(const FieldMarks& marks) {
    // In ascending field order, whatever their order in the key list: the comparison walks the
    // fields from the first.
    std::vector<SortKeyField> keys;
    for (std::size_t f = 0; f < marks.size(); ++f)
        if (marks[f] != 0)
            keys.push_back({f, marks[f] == 2});
    return keys;
}

SortKeyPlan SortKeyPlanOf(const FieldMarks& marks, const ForeignChars* foreign) {
    SortKeyPlan plan;
    plan.fields = SortKeyFields(marks);
    if (foreign && !foreign->empty())
        plan.mapped = std::make_shared<const ForeignChars>(*foreign);
    return plan;
}

int PrepareSortKeyPlan(const TProcDef& def, const FieldMarks& marks, const StepEnv& env,
                       SortKeyPlan& plan) {
    SortKeyPlan made = SortKeyPlanOf(marks, env.foreign);
    made.reading = (def.Flags & kFlagReadingOrder) != 0;
    if (def.Flags & kFlagFoldKeys) {
        auto variants = std::make_unique<DoubleByteTable>();
        if (!LoadItaiji(detail::stepDataPath(env, kTableFileName), *variants))
            return kErrVariantTable;
        made.folding = std::make_shared<const KeyFolding>(variants.get());
    }
    plan = std::move(made);
    return kOk;
}

int PrepareSortKeys(const TProcDef& def, const StepEnv& env, PreparedSortKeys& keys) {
    SortKeyPlan plan;
    if (const int code = PrepareSortKeyPlan(def, FieldMarks(), env, plan); code != kOk)
        return code;
    keys.fields = def.Fields;
    keys.plan = std::move(plan);
    return kOk;
}

SortKeyPlan SortKeyPlanFor(const PreparedSortKeys& keys, int columns) {
    FieldMarks marks;
    ParseFieldList(keys.fields, columns, marks);
    SortKeyPlan plan = keys.plan; // the folding table shared
    plan.fields = SortKeyFields(marks);
    return plan;
}

void AppendSortKey(std::string& out, const Record& record, const SortKeyPlan& plan) {
    appendKey(out, record, plan);
}

void AppendSortKey(std::string& out, const Record& record, const std::vector<SortKeyField>& keys) {
    SortKeyPlan plan;
    plan.fields = keys;
    appendKey(out, record, plan);
}

} // namespace quillon
