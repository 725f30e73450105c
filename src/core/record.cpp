#include "core/record.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <new>
#include <stdexcept>

namespace quillon {

std::uint32_t* Record::allocate(std::size_t count, std::size_t bytes) {
    constexpr std::size_t kLimit = std::numeric_limits<std::uint32_t>::max();
    if (count >= kLimit / 4 || bytes > kLimit)
        throw std::length_error("record larger than 4 GiB");
    void* block = std::malloc((1 + count) * sizeof(std::uint32_t) + bytes);
    if (!block)
        throw std::bad_alloc();
    auto* words = static_cast<std::uint32_t*>(block);
    words[0] = static_cast<std::uint32_t>(count);
    return words;
}

Record::Record(std::span<const std::string_view> fields) {
    if (fields.empty())
        return;
    std::size_t total = 0;
    for (auto f : fields)
        total += f.size();
    m_block = allocate(fields.size(), total);
    char* out = reinterpret_cast<char*>(m_block + 1 + fields.size());
    std::size_t end = 0;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (!fields[i].empty())
            std::memcpy(out + end, fields[i].data(), fields[i].size());
        end += fields[i].size();
        m_block[1 + i] = static_cast<std::uint32_t>(end);
    }
}

Record::Record(std::initializer_list<std::string_view> fields)
    : Record(std::span<const std::string_view>(fields.begin(), fields.size())) {}

Record::Record(std::string_view bytes, std::span<const std::uint32_t> ends) {
    if (ends.empty())
        return;
    std::size_t total = ends.back();
    m_block = allocate(ends.size(), total);
    std::memcpy(m_block + 1, ends.data(), ends.size() * sizeof(std::uint32_t));
    if (total)
        std::memcpy(m_block + 1 + ends.size(), bytes.data(), total);
}

Record::Record(const Record& other) {
    if (!other.m_block)
        return;
    std::size_t size = (1 + other.m_block[0]) * sizeof(std::uint32_t) + other.byteSize();
    m_block = static_cast<std::uint32_t*>(std::malloc(size));
    if (!m_block)
        throw std::bad_alloc();
    std::memcpy(m_block, other.m_block, size);
}

Record& Record::operator=(const Record& other) {
    if (this != &other) {
        Record copy(other);
        *this = std::move(copy);
    }
    return *this;
}

Record& Record::operator=(Record&& other) noexcept {
    if (this != &other) {
        std::free(m_block);
        m_block = other.m_block;
        other.m_block = nullptr;
    }
    return *this;
}

Record::~Record() {
    std::free(m_block);
}

void Record::setField(std::size_t i, std::string_view text) {
    std::string_view old = field(i);
    if (old.size() == text.size()) {
        // Same length: overwrite in place; the common case of width and kana conversions.
        if (!text.empty())
            std::memmove(const_cast<char*>(old.data()), text.data(), text.size());
        return;
    }
    std::size_t count = m_block[0];
    std::size_t oldSize = byteSize();
    std::size_t newSize = oldSize - old.size() + text.size();
    std::uint32_t* block = allocate(count, newSize);
    char* out = reinterpret_cast<char*>(block + 1 + count);
    const char* in = bytesBegin();
    std::size_t begin = static_cast<std::size_t>(old.data() - in);
    std::memcpy(out, in, begin);
    if (!text.empty())
        std::memcpy(out + begin, text.data(), text.size());
    std::memcpy(out + begin + text.size(), in + begin + old.size(), oldSize - begin - old.size());
    auto delta = static_cast<std::int64_t>(text.size()) - static_cast<std::int64_t>(old.size());
    for (std::size_t k = 0; k < count; ++k) {
        std::uint32_t end = m_block[1 + k];
        block[1 + k] =
            k < i ? end : static_cast<std::uint32_t>(static_cast<std::int64_t>(end) + delta);
    }
    std::free(m_block);
    m_block = block;
}

void Record::appendField(std::string_view text) {
    std::size_t count = fieldCount();
    std::size_t oldSize = m_block ? byteSize() : 0;
    std::uint32_t* block = allocate(count + 1, oldSize + text.size());
    if (m_block) {
        std::memcpy(block + 1, m_block + 1, count * sizeof(std::uint32_t));
        std::memcpy(block + 2 + count, bytesBegin(), oldSize);
    }
    if (!text.empty())
        std::memcpy(reinterpret_cast<char*>(block + 2 + count) + oldSize, text.data(), text.size());
    block[1 + count] = static_cast<std::uint32_t>(oldSize + text.size());
    std::free(m_block);
    m_block = block;
}

std::vector<std::string> Record::fields() const {
    std::vector<std::string> out;
    out.reserve(fieldCount());
    for (std::size_t i = 0; i < fieldCount(); ++i)
        out.emplace_back(field(i));
    return out;
}

bool operator==(const Record& a, const Record& b) noexcept {
    if (a.fieldCount() != b.fieldCount())
        return false;
    for (std::size_t i = 0; i < a.fieldCount(); ++i)
        if (a.field(i) != b.field(i))
            return false;
    return true;
}

void ReleaseRecords(std::vector<Record>& records) {
    // Reordering the handles touches no block, so it costs far less than the misses it saves.
    auto byAddress = [](const Record& a, const Record& b) {
        return std::less<const void*>()(a.blockAddress(), b.blockAddress());
    };
    if (!std::is_sorted(records.begin(), records.end(), byAddress))
        std::sort(records.begin(), records.end(), byAddress);
    std::vector<Record>().swap(records);
}

} // namespace quillon
