#include "processing/sorted_runs.h"

#include "core/file_replace.h"
#include "core/whole_file.h"
#include "processing/input_feed.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace quillon {

namespace {

constexpr std::size_t kBufferBytes = std::size_t{1} << 20;

std::uint32_t lengthAt(const char* at) noexcept {
    std::uint32_t length;
    std::memcpy(&length, at, sizeof length);
    return length;
}

} // namespace

// One sorted run in a temporary file, read back a buffer at a time.
struct SortedRuns::Run {
    int fd = -1;
    std::string buffer;
    std::size_t position = 0; // of the next entry's length in the buffer
    std::size_t end = 0;      // bytes of the buffer read
    std::string_view entry;   // the entry to give, when there is one

    ~Run() {
        if (fd >= 0)
            ::close(fd);
    }

    // Makes `need` bytes from `position` on available; false at the end of the file, or with
    // `error` set when reading failed.
    bool fill(std::size_t need, int& error) {
        if (end - position >= need)
            return true;
        std::memmove(buffer.data(), buffer.data() + position, end - position);
        end -= position;
        position = 0;
        if (buffer.size() < need)
            buffer.resize(need);
        while (end < need) {
            const ssize_t got = ReadSome(fd, buffer.data() + end, buffer.size() - end);
            if (got < 0)
                error = errno;
            if (got <= 0)
                return false;
            end += static_cast<std::size_t>(got);
        }
        return true;
    }

    // Moves to the next entry; false at the end or on a failure.
    bool advance(int& error) {
        entry = {};
        if (!fill(sizeof(std::uint32_t), error))
            return false;
        const std::uint32_t length = lengthAt(buffer.data() + position);
        if (!fill(sizeof length + length, error)) {
            if (!error)
                error = EIO; // a run cut short is no end of the entries
            return false;
        }
        entry = std::string_view(buffer.data() + position + sizeof length, length);
        position += sizeof length + length;
        return true;
    }

    std::string_view key() const noexcept { return entry.substr(0, kKeyBytes); }
};

SortedRuns::SortedRuns(std::size_t memoryBytes) : m_memoryBytes(memoryBytes) {}

SortedRuns::~SortedRuns() = default;

bool SortedRuns::add(std::string_view entry) {
    if (m_error)
        return false;
    if (m_order.empty() && m_runs.empty())
        m_arena.reserve(m_memoryBytes); // grown by doubling, it could take twice the budget
    const auto length = static_cast<std::uint32_t>(entry.size());
    if (!m_order.empty() &&
        m_arena.size() + sizeof length + length + 8 * (m_order.size() + 1) > m_memoryBytes &&
        !spill())
        return false;
    m_order.push_back(m_arena.size());
    m_arena.append(reinterpret_cast<const char*>(&length), sizeof length);
    m_arena.append(entry);
    return true;
}

void SortedRuns::sortMemory() {
    const char* arena = m_arena.data();
    std::sort(m_order.begin(), m_order.end(), [arena](std::uint64_t a, std::uint64_t b) {
        return std::memcmp(arena + a + 4, arena + b + 4, kKeyBytes) < 0;
    });
}

bool SortedRuns::spill() {
    sortMemory();
    auto run = std::make_unique<Run>();
    run->fd = OpenUnnamedTemporary();
    if (run->fd < 0) {
        m_error = errno ? errno : EIO;
        return false;
    }
    std::string out;
    out.reserve(kBufferBytes + 64);
    auto flush = [&] {
        if (!WriteAll(run->fd, out.data(), out.size())) {
            m_error = errno ? errno : EIO;
            return false;
        }
        out.clear();
        return true;
    };
    for (const std::uint64_t at : m_order) {
        const std::size_t length = sizeof(std::uint32_t) + lengthAt(m_arena.data() + at);
        if (out.size() + length > kBufferBytes && !flush())
            return false;
        if (length > kBufferBytes) {
            if (!WriteAll(run->fd, m_arena.data() + at, length)) {
                m_error = errno ? errno : EIO;
                return false;
            }
            continue;
        }
        out.append(m_arena.data() + at, length);
    }
    if (!flush())
        return false;
    m_arena.clear();
    m_order.clear();
    m_runs.push_back(std::move(run));
    return true;
}

bool SortedRuns::startReading() {
    m_reading = true;
    if (m_error)
        return false;
    sortMemory();
    if (m_runs.empty())
        return true;
    // Once some entries are on disk, the rest go there too, so that one merge reads them all.
    if (!m_order.empty() && !spill())
        return false;
    std::string().swap(m_arena);
    std::vector<std::uint64_t>().swap(m_order);
    for (const std::unique_ptr<Run>& run : m_runs) {
        run->buffer.resize(kBufferBytes);
        if (::lseek(run->fd, 0, SEEK_SET) < 0) {
            m_error = errno;
            return false;
        }
        if (run->advance(m_error))
            m_heap.push_back(run.get());
        else if (m_error)
            return false;
    }
    std::make_heap(m_heap.begin(), m_heap.end(),
                   [](const Run* a, const Run* b) { return a->key() > b->key(); });
    return true;
}

bool SortedRuns::next(std::string_view& entry) {
    if (!m_reading && !startReading())
        return false;
    if (m_error)
        return false;
    if (m_runs.empty()) {
        if (m_position >= m_order.size())
            return false;
        const std::uint64_t at = m_order[m_position++];
        entry = std::string_view(m_arena.data() + at + 4, lengthAt(m_arena.data() + at));
        return true;
    }
    auto greater = [](const Run* a, const Run* b) { return a->key() > b->key(); };
    // The run that gave the last entry moves on only now, which keeps that entry valid till here.
    if (m_lastAtBack) {
        Run* last = m_heap.back();
        m_heap.pop_back();
        if (last->advance(m_error)) {
            m_heap.push_back(last);
            std::push_heap(m_heap.begin(), m_heap.end(), greater);
        } else if (m_error) {
            return false;
        }
    }
    if (m_heap.empty())
        return false;
    std::pop_heap(m_heap.begin(), m_heap.end(), greater);
    entry = m_heap.back()->entry;
    m_lastAtBack = true; // the run at the back gave it
    return true;
}

} // namespace quillon
