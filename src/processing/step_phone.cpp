// The phone-number step: the marked fields read as phone numbers and written in one form. A field
// that holds no valid number stays as it is, is flagged in the effect and, when the step names a
// marker field, marked there.
#include "core/int_parse.h"
#include "core/messages.h"
#include "processing/phone_number.h"
#include "processing/step_kinds.h"
#include "processing/step_support.h"

#include <algorithm>
#include <optional>
#include <utility>

namespace quillon {

namespace {

// The highest marker field, as many as the columns a streamed step's field list may name: a
// record is never grown by more than a file may hold.
constexpr std::int32_t kMostMarkerField = 1 << 16;

// What preparing the step worked out from its definition.
struct PhoneSettings {
    PhoneFormatter formatter;
    std::optional<std::size_t> markerField; // 0-based; never read as a phone field
};

// The settings of `def`, or -34 for a region the library does not know or a marker field that
// is no field number. The marker field is not checked against the columns: a record without it
// is not marked, as a step's other fields are skipped in records without them.
int settingsOf(const TProcDef& def, std::optional<PhoneSettings>& settings) {
    // A choice beyond the last one is kept in the file, as every kind keeps its values, and
    // checks only.
    const PhoneForm form = def.CnvKind <= static_cast<std::uint8_t>(PhoneForm::CheckOnly)
                               ? static_cast<PhoneForm>(def.CnvKind)
                               : PhoneForm::CheckOnly;
    std::optional<PhoneFormatter> formatter = PhoneFormatter::create(def.Param1, form);
    if (!formatter)
        return kErrPhoneSettings;
    std::optional<std::size_t> marker;
    if (!def.Param2.empty()) {
        const std::optional<std::int32_t> number = ParseInt32(def.Param2);
        if (!number || *number < 1 || *number > kMostMarkerField)
            return kErrPhoneSettings;
        marker = static_cast<std::size_t>(*number - 1);
    }
    settings.emplace(PhoneSettings{std::move(*formatter), marker});
    return kOk;
}

// Runs the step over `records` with `settings`, each record's old bytes going to `effect` when
// there is one. A record that ends before the marker field (its last fields empty, which the
// comma rules drop) gets empty fields up to it, so that the marker lands in the column the step
// names.
void applyPhone(std::vector<Record>& records, const FieldMarks& marks, PhoneSettings& settings,
                ProgressSink& sink, StepEffect* effect) {
    const std::string& marker = InvalidPhoneMarker();
    std::string out;
    std::vector<std::pair<std::size_t, std::string>> changes; // in field order
    std::vector<std::string_view> fields;                     // of a record that grows
    detail::RecordRewriter rewriter;
    detail::forEachRecord(records, sink, [&](std::size_t r, Record& record) {
        changes.clear();
        bool invalid = false;
        detail::forEachMarkedField(record, marks, [&](std::size_t f, std::string_view text) {
            if (f == settings.markerField)
                return true;
            switch (settings.formatter.format(text, out)) {
            case PhoneVerdict::Valid:
                if (!out.empty() && out != text)
                    changes.emplace_back(f, out);
                break;
            case PhoneVerdict::Invalid:
                invalid = true;
                if (effect)
                    effect->keepFlagged(r, f);
                break;
            case PhoneVerdict::Empty:
                break;
            }
            return true;
        });
        const bool mark = invalid && settings.markerField;
        const bool extend = mark && *settings.markerField >= record.fieldCount();
        if (mark && !extend && record.field(*settings.markerField) != marker) {
            const auto at = std::lower_bound(
                changes.begin(), changes.end(), *settings.markerField,
                [](const auto& change, std::size_t field) { return change.first < field; });
            changes.emplace(at, *settings.markerField, marker);
        }
        if (changes.empty() && !extend)
            return true;
        if (extend) {
            // The record grows to the marker field: made whole beside the old one, which the
            // effect keeps, with the changed fields in it.
            fields.clear();
            auto change = changes.begin();
            record.forEachField([&](std::string_view text) {
                if (change != changes.end() && change->first == fields.size())
                    fields.emplace_back((change++)->second);
                else
                    fields.push_back(text);
            });
            fields.resize(*settings.markerField);
            fields.push_back(marker);
            Record grown{std::span<const std::string_view>(fields)};
            if (effect)
                effect->keepReplaced(r, record, std::move(grown));
            else
                record = std::move(grown);
            return true;
        }
        rewriter.start(record, r, effect);
        for (const auto& [field, text] : changes)
            rewriter.change(field, text);
        rewriter.finish();
        return true;
    });
}

// The step prepared once: the region resolved and the library loaded; each copy for another
// thread gets a cache of its own.
class PreparedPhone final : public PreparedStep {
public:
    PreparedPhone(PhoneSettings settings, FieldMarks marks)
        : m_settings(std::move(settings)), m_marks(std::move(marks)) {}

    std::unique_ptr<PreparedStep> clone() const override {
        return std::make_unique<PreparedPhone>(m_settings, m_marks);
    }

    int apply(std::vector<Record>& records, const ApplyContext& context) override {
        applyPhone(records, m_marks, m_settings, detail::sinkOf(context), context.effect);
        return kOk;
    }

private:
    PhoneSettings m_settings;
    FieldMarks m_marks;
};

} // namespace

int PreparePhoneStep(const TProcDef& def, const FieldMarks& marks, const StepEnv&,
                     std::unique_ptr<PreparedStep>& step) {
    std::optional<PhoneSettings> settings;
    if (const int code = settingsOf(def, settings); code != kOk)
        return code;
    step = std::make_unique<PreparedPhone>(std::move(*settings), marks);
    return kOk;
}

int DoPhone(TCsvList& table, const TProcDef& def, const FieldMarks& marks, const StepEnv& env) {
    std::unique_ptr<PreparedStep> step;
    return detail::applyToTable(PreparePhoneStep(def, marks, env, step), step, table, env);
}

} // namespace quillon
