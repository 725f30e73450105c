// The pattern engine for Shift-JIS text: RegCompile turns a pattern into a flat node list,
// RegReplace searches a subject with it and replaces the leftmost match.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace quillon {

namespace detail {
struct RegProgram; // the nodes, what the compiler works out for the matcher, the search's scratch
struct RegAccess;  // the engine's own view of a list, for its stages and its tests
} // namespace detail

/// A compiled pattern plus what the search keeps between calls. One search at a time per list;
/// the positions of the groups persist from call to call, as the replacement of a later subject
/// reads a group that took no part in its match.
class TRegNodeList {
public:
    TRegNodeList() noexcept;
    ~TRegNodeList();
    TRegNodeList(const TRegNodeList& other);
    TRegNodeList& operator=(const TRegNodeList& other);
    TRegNodeList(TRegNodeList&& other) noexcept;
    TRegNodeList& operator=(TRegNodeList&& other) noexcept;

    /// Number of nodes of the compiled pattern; 0 for a list that holds none.
    std::size_t count() const noexcept;
    /// The ignore-case switch the list was compiled with; false for an empty list.
    bool ignoreCase() const noexcept;
    /// Number of groups, counted by their opening parentheses.
    std::size_t groupCount() const noexcept;

private:
    friend struct RegCompiler;
    friend struct RegMatcher;
    friend struct RegReplacer;
    friend struct detail::RegAccess;

    std::unique_ptr<detail::RegProgram> m_program; // null while no pattern is compiled
};

/// The steps (node attempts, each one more for every 8 bytes it matched, and give-backs) that the
/// searches of one field share: far more than a pattern of real use needs, and few enough that
/// no field of a few hundred bytes holds a search up for longer than about 100 ms.
inline constexpr std::int64_t kRegStepBudget = 2'500'000;
/// The steps each search may take for each byte of its subject before it draws from the shared
/// ones, so that a long text takes time in proportion to its length.
inline constexpr std::int64_t kRegStepsPerByte = 64;

/// The longest text a replacement makes (16 MiB): a pass whose result would be longer is not made.
inline constexpr std::size_t kRegMaxResult = std::size_t{16} << 20;

/// What made a search or a replacement stop short of its result.
enum class RegLimit : std::uint8_t {
    none,  ///< nothing: every result is whole
    steps, ///< a search ran out of steps
    size,  ///< a replacement's result would have been longer than kRegMaxResult
};

/// The message code of a field whose searches stopped short: kErrPatternTooComplex for `steps`,
/// kErrFieldTooLong for `size`, 0 for `none`.
int RegLimitCode(RegLimit stopped) noexcept;

/// The steps that the searches of one field share, and what stopped the first call that stopped
/// short; once that is set, every later call with this budget gives up at once.
struct RegBudget {
    std::int64_t steps = kRegStepBudget; ///< shared steps left
    RegLimit stopped = RegLimit::none;   ///< why a call stopped short, once one has
    std::int64_t taken = 0;              ///< steps the calls took, all told
    /// The steps for the field's bytes that are left to every later search, which takes them
    /// before the shared ones; while negative, each search brings kRegStepsPerByte for each byte
    /// of its own subject instead. RegReplacePasses sets it from the text it starts on, so that
    /// passes over a text that grows share one allowance.
    std::int64_t allowance = -1;
};

/// Compiles `pattern` with the ignore-case switch into `list` (replacing what it held) and
/// returns 0; on failure returns -1 to -5 (kErrPatternEmpty ... kErrBraceRange) and leaves
/// `list` empty. Never throws on any pattern bytes.
int RegCompile(std::string_view pattern, bool ignoreCase, TRegNodeList& list);

/// Searches `subject` for the leftmost match of `list` (compiled successfully); returns the
/// matched flag and writes into `result` the subject with that match replaced by the expanded
/// `replacement`, or the subject unchanged when there is no match or the match lies only at the
/// end position. `result` must not overlap `subject` or `replacement`. An empty list, or a
/// subject of 2 GiB or more, never matches. The search draws from `budget` (from one of its own
/// when null); when it runs out of steps, or the result would be longer than kRegMaxResult, the
/// call returns false with the subject in `result`, and `budget->stopped` says why.
bool RegReplace(TRegNodeList& list, std::string_view subject, std::string_view replacement,
                std::string& result, RegBudget* budget = nullptr);

/// The matched flag of RegReplace for the same arguments (and the same group positions left in
/// `list`), without building a result; false when the search ran out of steps.
bool RegMatch(TRegNodeList& list, std::string_view subject, RegBudget* budget = nullptr);

/// Where the match that RegMatch reports lies: true, with the 0-based byte offset `start` and the
/// byte `length` of the leftmost match, when a match begins inside `subject`; false when there is
/// none or the pattern matches only at the end position (then `start` and `length` are not set).
/// The search draws from `budget` as RegMatch's does; false when it ran out of steps.
bool RegFind(TRegNodeList& list, std::string_view subject, std::size_t& start, std::size_t& length,
             RegBudget* budget = nullptr);

/// The passes of one field: RegReplace of `text` once, or with `repeat` again on each result
/// until a pass matches nothing or changes nothing, at most `limit` passes (none when below 1);
/// `text` receives the last pass's result. Returns true when `text` changed. `scratch` is a
/// buffer the caller keeps between calls. Every pass draws from the one `budget` (its own when
/// null), whose allowance, unless already set, becomes kRegStepsPerByte for each byte of `text`
/// as it is given; a pass that stops short (see RegReplace) ends the passes, and `text` keeps the
/// result of the whole passes before it.
bool RegReplacePasses(TRegNodeList& list, std::string& text, std::string_view replacement,
                      bool repeat, int limit, std::string& scratch, RegBudget* budget = nullptr);

/// The passes of RegReplacePasses over `subject`, which stays as it is: the first pass reads it
/// where it lies and each later one the result before it. Returns true when they changed the
/// text, which `result` then holds; on false `result` is in any state. `budget` and its
/// allowance as for RegReplacePasses; a pass that stops short ends the passes.
bool RegReplaceField(TRegNodeList& list, std::string_view subject, std::string_view replacement,
                     bool repeat, int limit, std::string& result, std::string& scratch,
                     RegBudget* budget = nullptr);

/// The groups that the replacement `replacement` reads (‹$1› to ‹$9›, by whole characters as
/// RegReplace reads them), as a bit per group number.
std::uint16_t GroupsRead(std::string_view replacement);

/// True when some group in `groups` (a bit per group number) of the compiled `pattern` may take
/// no part in a match, so that its text can be left from the search of an earlier subject.
bool MayReadStaleGroup(const TRegNodeList& pattern, std::uint16_t groups);

/// Tells the searches of `list` that what they leave in a group matters only after a match and
/// only for groups that every match sets (MayReadStaleGroup is false for all groups read), so
/// that they may pass over start positions whose attempts would fail; the matches they find and
/// the groups those set are the same. Compiling into `list` again undoes it.
void RegIgnoreStaleGroups(TRegNodeList& list) noexcept;

} // namespace quillon
