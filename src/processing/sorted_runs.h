// Entries sorted by a short key within a memory budget: what does not fit is sorted in runs kept
// in unnamed temporary files, merged back as the entries are read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace quillon {

/// Entries whose first kKeyBytes bytes are their key, compared as unsigned bytes (write numbers
/// big-endian). Entries of equal keys come back in any order, so keys must differ.
class SortedRuns {
public:
    static constexpr std::size_t kKeyBytes = 12;

    /// Holds at most about `memoryBytes` of entries before it sorts them into a run on disk.
    explicit SortedRuns(std::size_t memoryBytes);
    ~SortedRuns();
    SortedRuns(const SortedRuns&) = delete;
    SortedRuns& operator=(const SortedRuns&) = delete;

    /// Adds `entry` (at least kKeyBytes long); false once a run could not be written (error()).
    bool add(std::string_view entry);
    /// Number of runs written to temporary files so far.
    std::size_t runs() const noexcept { return m_runs.size(); }
    /// The system's reason of the first failure (a temporary file that could not be made,
    /// written or read back), 0 while none.
    int error() const noexcept { return m_error; }

    /// Sets `entry` to the next entry in key order (valid until the next call); the first call
    /// ends the adding. False at the end, or after a failure (error()).
    bool next(std::string_view& entry);

private:
    struct Run;
    std::size_t m_memoryBytes;
    std::string m_arena;                // entries in memory, each after its 32-bit length
    std::vector<std::uint64_t> m_order; // their offsets in the arena
    std::vector<std::unique_ptr<Run>> m_runs;
    std::vector<Run*> m_heap; // runs with an entry to give, the least key first
    std::size_t m_position = 0;
    bool m_reading = false;
    bool m_lastAtBack = false; // the run at the heap's back gave the last entry
    int m_error = 0;

    void sortMemory();
    bool spill();
    bool startReading();
};

} // namespace quillon
