// The address step: the postal table read once when the step is prepared (and kept while its
// file stays the same), then every record's address matched and written back.
#include "core/int_parse.h"
#include "core/messages.h"
#include "processing/address_match.h"
#include "processing/address_step.h"
#include "processing/step_kinds.h"
#include "processing/step_support.h"

#include <mutex>
#include <sys/stat.h>

namespace quillon {

namespace {

// The file facts that tell whether a table read before is still the file's.
struct FileStamp {
    bool exists = false;
    off_t size = 0;
    std::int64_t modified = 0;
    ino_t inode = 0;
    friend bool operator==(const FileStamp&, const FileStamp&) = default;
};

FileStamp stampOf(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return {};
    return {true, st.st_size,
            static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec,
            st.st_ino};
}

// The postal table at `path`, folded by the variant table at `variantPath`: read again only when
// either file changed since the last time, since preparing a step (a preview, each step of a
// batch) must not cost the table's reading each time. Null when the table cannot be read.
ReadStatus loadTable(const std::string& path, const std::string& variantPath,
                     std::shared_ptr<const AddressTable>& table) {
    static std::mutex mutex;
    static std::string lastPath;
    static FileStamp lastPostal, lastVariants;
    static std::shared_ptr<const AddressTable> last;
    const FileStamp postal = stampOf(path);
    const FileStamp variants = stampOf(variantPath);
    std::lock_guard lock(mutex);
    if (last && postal.exists && path == lastPath && postal == lastPostal &&
        variants == lastVariants) {
        table = last;
        return ReadStatus::Ok;
    }
    // Without the variant table the names are compared without variant folding.
    auto variantTable = std::make_unique<DoubleByteTable>();
    const bool haveVariants = variants.exists && LoadItaiji(variantPath, *variantTable);
    const ReadStatus status =
        AddressTable::Load(path, haveVariants ? variantTable.get() : nullptr, table);
    if (status == ReadStatus::Ok) {
        lastPath = path;
        lastPostal = postal;
        lastVariants = variants;
        last = table;
    }
    return status;
}

// A parameter naming one field (1-based): -1 for none, or the code of what is wrong with it.
int fieldOf(const std::string& text, int& field) {
    field = -1;
    std::string_view t(text);
    while (!t.empty() && t.front() == ' ')
        t.remove_prefix(1);
    while (!t.empty() && t.back() == ' ')
        t.remove_suffix(1);
    if (t.empty())
        return kOk;
    const std::optional<std::int32_t> value = ParseInt32(t);
    if (!value)
        return kErrFieldListInvalid;
    if (*value < 1)
        return kErrFieldOutOfRange;
    field = *value - 1;
    return kOk;
}

// The header names of the columns the split choices insert: 市区町村, 町域, 番地以降.
constexpr std::array<std::string_view, 3> kInsertedNames = {
    "\x8E\x73\x8B\xE6\x92\xAC\x91\xBA", "\x92\xAC\x88\xE6", "\x94\xD4\x92\x6E\x88\xC8\x8D\x7E"};

struct Settings {
    FieldMarks marks;
    int choice = kAddressCanonical;
    int codeField = -1;  // 0-based, -1 none
    int levelField = -1; // 0-based, -1 none
};

// The new texts of one record's fields, by index; none for a field that stays.
class RecordOutput {
public:
    void reset(std::size_t fields) {
        m_set.assign(fields, false);
        m_texts.resize(std::max(m_texts.size(), fields));
        m_inserted = false;
    }
    void set(std::size_t field, std::string_view text) {
        if (field >= m_set.size())
            return;
        m_set[field] = true;
        m_texts[field].assign(text); // the strings keep their room from record to record
    }
    void insertAfter(std::size_t field, AddressFields fields) {
        m_inserted = true;
        m_insertAfter = field;
        m_new = {std::move(fields.city), std::move(fields.town), std::move(fields.rest)};
    }
    // The record with the changes, or nothing when it would hold the same fields.
    bool build(const Record& record, Record& out) {
        bool changed = m_inserted;
        m_views.clear();
        for (std::size_t f = 0; f < record.fieldCount(); ++f) {
            const std::string_view old = record.field(f);
            if (m_set[f] && m_texts[f] != old) {
                changed = true;
                m_views.emplace_back(m_texts[f]);
            } else {
                m_views.push_back(old);
            }
            if (m_inserted && f == m_insertAfter)
                for (const std::string& text : m_new)
                    m_views.emplace_back(text);
        }
        if (!changed)
            return false;
        out = Record(std::span<const std::string_view>(m_views));
        return true;
    }

private:
    std::vector<bool> m_set;
    std::vector<std::string> m_texts;
    bool m_inserted = false;
    std::size_t m_insertAfter = 0;
    std::array<std::string, 3> m_new;
    std::vector<std::string_view> m_views;
};

class PreparedAddress final : public PreparedStep {
public:
    PreparedAddress(std::shared_ptr<const AddressTable> table, Settings settings)
        : m_table(std::move(table)), m_settings(std::move(settings)) {
        const int choice = m_settings.choice;
        const FieldMarks& marks = m_settings.marks;
        const auto first = std::find_if(marks.begin(), marks.end(), [](auto m) { return m != 0; });
        if ((choice == kAddressSplit || choice == kAddressCompactSplit) && first != marks.end()) {
            m_insertion.after = static_cast<std::size_t>(first - marks.begin());
            m_insertion.names.assign(kInsertedNames.begin(), kInsertedNames.end());
        }
    }

    const ColumnInsertion* insertedColumns() const override {
        return m_insertion.names.empty() ? nullptr : &m_insertion;
    }

    std::unique_ptr<PreparedStep> clone() const override {
        return std::make_unique<PreparedAddress>(m_table, m_settings);
    }

    int apply(std::vector<Record>& records, const ApplyContext& context) override {
        Record rebuilt;
        detail::forEachRecord(records, detail::sinkOf(context), [&](std::size_t r, Record& record) {
            if (convert(record, nullptr) && m_output.build(record, rebuilt)) {
                if (context.effect)
                    context.effect->keepReplaced(r, record, std::move(rebuilt));
                else
                    record = std::move(rebuilt);
            }
            return true;
        });
        return kOk;
    }

    // Matches one record into m_output (counting into `counts` when set); false when the record
    // has none of the address fields.
    bool convert(const Record& record, AddressCounts* counts) {
        const FieldMarks& marks = m_settings.marks;
        const std::size_t fields = record.fieldCount();
        m_fields.clear();
        m_text.clear();
        for (std::size_t f = 0; f < std::min(fields, marks.size()); ++f)
            if (marks[f] != 0) {
                m_fields.push_back(f);
                m_text.append(record.field(f));
            }
        if (m_fields.empty())
            return false;
        const auto codeField = static_cast<std::size_t>(m_settings.codeField);
        const bool hasCode = m_settings.codeField >= 0 && codeField < fields;
        const long code = hasCode ? ParsePostalCode(record.field(codeField)) : 0;
        const AddressMatch match = MatchAddress(
            *m_table, m_text, code > 0 ? static_cast<std::uint32_t>(code) : 0, m_scratch);
        m_output.reset(fields);
        writeAddress(match);
        bool contradicts = false;
        if (hasCode && code == 0 && match.level >= kLevelTown) {
            if (const std::uint32_t only = OnlyCode(*m_table, match); only != 0) {
                m_output.set(codeField, PostalCodeText(only));
                if (counts)
                    ++counts->codesFilled;
            }
        } else if (hasCode && code != 0 && match.level > kLevelNone) {
            contradicts =
                code < 0 || !CodeAgrees(*m_table, match, static_cast<std::uint32_t>(code));
        }
        if (contradicts && counts)
            ++counts->codesContradicting;
        if (m_settings.levelField >= 0) {
            std::string level(1, static_cast<char>('0' + match.level));
            if (contradicts) {
                level += ' ';
                level += kPostalMismatchMark;
            }
            m_output.set(static_cast<std::size_t>(m_settings.levelField), std::move(level));
        }
        if (counts)
            ++counts->levels[static_cast<std::size_t>(match.level)];
        m_lastLevel = match.level;
        return true;
    }

    int lastLevel() const noexcept { return m_lastLevel; }

private:
    std::shared_ptr<const AddressTable> m_table;
    Settings m_settings;
    ColumnInsertion m_insertion;
    FoldedText m_scratch;
    std::string m_text;
    std::string m_formatted;
    std::vector<std::size_t> m_fields;
    RecordOutput m_output;
    int m_lastLevel = 0;

    // The address fields' new texts: one field takes the whole address; of several read as one,
    // the first takes the prefecture, the second the city (or, of two, all after the prefecture),
    // the third the rest, and any further ones are emptied.
    void writeAddress(const AddressMatch& match) {
        const int choice = m_settings.choice;
        const bool split = choice == kAddressSplit || choice == kAddressCompactSplit;
        // The split choices insert their fields into every record that has the address field, so
        // that the columns line up; an address that matched nothing stays where it was.
        if (split && match.level == kLevelNone)
            m_output.insertAfter(m_fields.front(), {});
        if (choice == kAddressCheck || match.level == kLevelNone)
            return;
        const AddressForm form = choice == kAddressCompact || choice == kAddressCompactSplit
                                     ? AddressForm::Compact
                                     : AddressForm::Canonical;
        if (split) {
            AddressFields parts = SplitAddress(*m_table, match, m_text, form);
            m_output.set(m_fields.front(), std::move(parts.prefecture));
            for (std::size_t i = 1; i < m_fields.size(); ++i)
                m_output.set(m_fields[i], std::string());
            m_output.insertAfter(m_fields.front(), std::move(parts));
            return;
        }
        if (m_fields.size() == 1) {
            m_formatted.clear();
            AppendAddress(m_formatted, *m_table, match, m_text, form);
            m_output.set(m_fields.front(), m_formatted);
            return;
        }
        AddressFields parts = SplitAddress(*m_table, match, m_text, form);
        std::string whole = FormatAddress(*m_table, match, m_text, form);
        std::string afterPrefecture = whole.substr(std::min(whole.size(), parts.prefecture.size()));
        m_output.set(m_fields[0], std::move(parts.prefecture));
        if (m_fields.size() == 2) {
            m_output.set(m_fields[1], std::move(afterPrefecture));
            return;
        }
        m_output.set(m_fields[1], parts.city);
        m_output.set(m_fields[2],
                     afterPrefecture.substr(std::min(afterPrefecture.size(), parts.city.size())));
        for (std::size_t i = 3; i < m_fields.size(); ++i)
            m_output.set(m_fields[i], std::string());
    }
};

int prepareAddress(const TProcDef& def, const FieldMarks& marks, const StepEnv& env,
                   std::unique_ptr<PreparedAddress>& step) {
    Settings settings;
    settings.marks = marks;
    // A choice this program does not know rewrites nothing.
    settings.choice = def.CnvKind <= kAddressCompactSplit ? int{def.CnvKind} : int{kAddressCheck};
    if (const int code = fieldOf(def.Param1, settings.codeField); code != kOk)
        return code;
    if (const int code = fieldOf(def.Param2, settings.levelField); code != kOk)
        return code;
    std::shared_ptr<const AddressTable> table;
    const std::string path = detail::stepDataPath(env, kPostalFileName);
    if (const ReadStatus status = loadTable(path, detail::stepDataPath(env, kTableFileName), table);
        status != ReadStatus::Ok) {
        if (status == ReadStatus::OutOfMemory)
            return kErrOutOfMemory;
        if (env.errorArgument)
            *env.errorArgument = path;
        return kErrAddressTable;
    }
    step = std::make_unique<PreparedAddress>(std::move(table), std::move(settings));
    return kOk;
}

} // namespace

int PrepareAddressStep(const TProcDef& def, const FieldMarks& marks, const StepEnv& env,
                       std::unique_ptr<PreparedStep>& step) {
    std::unique_ptr<PreparedAddress> address;
    const int code = prepareAddress(def, marks, env, address);
    step = std::move(address);
    return code;
}

int DoAddress(TCsvList& table, const TProcDef& def, const FieldMarks& marks, const StepEnv& env) {
    std::unique_ptr<PreparedStep> step;
    return detail::applyToTable(PrepareAddressStep(def, marks, env, step), step, table, env);
}

int CountAddresses(const TProcDef& def, const FieldMarks& marks, const TCsvList& table,
                   const StepEnv& env, AddressCounts& counts) {
    counts = {};
    std::unique_ptr<PreparedAddress> step;
    if (const int code = prepareAddress(def, marks, env, step); code != kOk)
        return code;
    int lowest = kLevelBlock + 1;
    for (std::size_t r = 0; r < table.count(); ++r) {
        if (!step->convert(table[r], &counts))
            continue;
        const int level = step->lastLevel();
        if (level < lowest) {
            lowest = level;
            counts.lowest.clear();
        }
        if (level == lowest && counts.lowest.size() < AddressCounts::kLowestListed)
            counts.lowest.push_back(r);
    }
    return kOk;
}

} // namespace quillon
