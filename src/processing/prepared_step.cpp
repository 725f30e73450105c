// PrepareStep: each step checked for what can fail before its records, and wrapped so that it
// can be applied to any run of records; and the test that decides whether a pattern step's
// records may be shared out among threads.
#include "processing/prepared_step.h"

#include "core/messages.h"
#include "core/sjis.h"
#include "processing/runner.h"

#include <utility>

namespace quillon {

namespace {

// Marks in `sure` every group that holds the positions of the current match after every
// successful search: a group on a level of the pattern with no alternative anywhere in it, inside
// groups that match at least once. A group that may itself match no repetition still records the
// empty match where it stood, so only the groups inside it are unsure.
void markSureGroups(const std::vector<TRegNode>& nodes, std::vector<bool>& sure) {
    struct Level {
        std::int32_t first;
        bool reached; // every successful search passes through this level's chain
    };
    std::vector<Level> work{{0, true}};
    std::vector<bool> seen(nodes.size());
    auto valid = [&](std::int32_t i) {
        return i >= 0 && static_cast<std::size_t>(i) < nodes.size();
    };
    while (!work.empty()) {
        const Level level = work.back();
        work.pop_back();
        // The level's nodes, over both links: an alternative may hang on any node of the chain.
        std::vector<std::int32_t> members;
        bool branches = false;
        for (std::vector<std::int32_t> next{level.first}; !next.empty();) {
            const std::int32_t i = next.back();
            next.pop_back();
            if (!valid(i) || seen[static_cast<std::size_t>(i)])
                continue;
            seen[static_cast<std::size_t>(i)] = true;
            members.push_back(i);
            const TRegNode& node = nodes[static_cast<std::size_t>(i)];
            branches = branches || node.Alternative >= 0;
            next.push_back(node.Next);
            next.push_back(node.Alternative);
        }
        const bool reached = level.reached && !branches;
        for (const std::int32_t i : members) {
            const TRegNode& node = nodes[static_cast<std::size_t>(i)];
            if (node.Kind != nkGroup)
                continue;
            sure[static_cast<std::size_t>(i)] = reached;
            if (valid(node.Inner))
                work.push_back({node.Inner, reached && node.MinCount >= 1});
        }
    }
}

// A step that runs as its Do operation over each run it is given.
class PreparedOperation final : public PreparedStep {
public:
    PreparedOperation(const TProcDef& def, FieldMarks marks, const StepEnv& env, StepOrder order,
                      bool mayStop)
        : m_def(def), m_marks(std::move(marks)), m_repeatLimit(env.repeatLimit),
          m_tableFolder(env.tableFolder), m_order(order), m_mayStop(mayStop) {}

    StepOrder order() const override { return m_order; }
    bool mayStopPartWay() const override { return m_mayStop; }
    std::unique_ptr<PreparedStep> clone() const override {
        return std::make_unique<PreparedOperation>(*this);
    }

    int apply(std::vector<Record>& records, const ApplyContext& context) override {
        if (m_def.ProcKind == kProcSort && context.pool && !context.progress &&
            SortOnWorkers(records, m_marks, (m_def.Flags & kFlagUnique) != 0, *context.pool))
            return kOk;
        TCsvList run;
        run.records().swap(records);
        StepEnv env;
        env.progress = context.progress;
        env.repeatLimit = m_repeatLimit;
        env.tableFolder = m_tableFolder;
        env.errorArgument = context.errorArgument;
        int code = kOk;
        try {
            code = DispatchStep(run, m_def, m_marks, env);
        } catch (...) {
            records.swap(run.records());
            throw;
        }
        records.swap(run.records());
        return code;
    }

private:
    TProcDef m_def;
    FieldMarks m_marks;
    int m_repeatLimit;
    std::string m_tableFolder;
    StepOrder m_order;
    bool m_mayStop;
};

} // namespace

int PrepareStep(const TProcDef& def, const FieldMarks& marks, const StepEnv& env,
                std::unique_ptr<PreparedStep>& step) {
    step.reset();
    // Over no record an operation meets every failure it can meet before its records: the
    // tables, the list file, the pattern.
    TCsvList none;
    StepEnv quiet;
    quiet.repeatLimit = env.repeatLimit;
    quiet.tableFolder = env.tableFolder;
    if (const int code = DispatchStep(none, def, marks, quiet); code != kOk)
        return code;
    StepOrder order = StepOrder::Any;
    bool mayStop = false;
    if (def.ProcKind == kProcSort) {
        order = StepOrder::Whole;
    } else if (def.ProcKind == kProcPattern) {
        TRegNodeList pattern;
        RegCompile(def.Param1, (def.Flags & kFlagIgnoreCase) != 0, pattern);
        if (MayReadStaleGroup(pattern, GroupsRead(def.Param2)))
            order = StepOrder::InOrder;
        mayStop = true; // a field's searches may run out of steps
    } else if (def.ProcKind == kProcSelect) {
        mayStop = true;
    }
    step = std::make_unique<PreparedOperation>(def, marks, env, order, mayStop);
    return kOk;
}

std::uint16_t GroupsRead(std::string_view replacement) {
    std::uint16_t groups = 0;
    // The replacer's own reading: whole characters, ‹\› takes the character after it literally.
    for (std::size_t i = 0; i < replacement.size();) {
        const std::size_t length = sjis::charLength(replacement, i);
        const char c = replacement[i];
        if (length == 1 && c == '\\') {
            i += i + 1 < replacement.size() ? 1 + sjis::charLength(replacement, i + 1) : 1;
        } else if (length == 1 && c == '$' && i + 1 < replacement.size() &&
                   replacement[i + 1] >= '1' && replacement[i + 1] <= '9') {
            groups = static_cast<std::uint16_t>(groups | 1u << (replacement[i + 1] - '0'));
            i += 2;
        } else {
            i += length;
        }
    }
    return groups;
}

bool MayReadStaleGroup(const TRegNodeList& pattern, std::uint16_t groups) {
    if (groups == 0)
        return false;
    const std::vector<TRegNode>& nodes = pattern.nodes();
    std::vector<bool> sure(nodes.size());
    markSureGroups(nodes, sure);
    unsigned number = 0; // groups are numbered in list order, the order of their parentheses
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        if (nodes[i].Kind != nkGroup)
            continue;
        ++number;
        if (number <= 9 && (static_cast<unsigned>(groups) >> number & 1u) != 0 && !sure[i])
            return true;
    }
    return false;
}

} // namespace quillon
