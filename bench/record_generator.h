// Deterministic generator of realistic, dirty Japanese person and address records in code page 932.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace quillon {

/// Number of fields of every generated record.
inline constexpr std::size_t kGeneratedFieldCount = 8;

/// Makes records of eight fields (ID, name, reading, postal code, address, phone, e-mail,
/// company) with the dirt of real lists: mixed widths, old kanji forms, hyphen variants, company
/// marks, and about one record in ten repeating an earlier person. The same seed gives the same
/// records, byte for byte, on every machine.
class RecordGenerator {
public:
    /// Prepares the code page 932 tables; throws std::runtime_error when the system's converter
    /// is missing or refuses one of the built-in texts.
    explicit RecordGenerator(std::uint64_t seed);
    ~RecordGenerator();
    RecordGenerator(const RecordGenerator&) = delete;
    RecordGenerator& operator=(const RecordGenerator&) = delete;

    /// The next record's fields, code page 932 bytes; valid until the next call.
    const std::vector<std::string>& nextRecord();
    /// Appends the next record as a comma-rules line ending in CR LF to `out`.
    void appendLine(std::string& out);

    /// The header line (no line end) naming the eight fields, in code page 932.
    std::string headerLine() const;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace quillon
