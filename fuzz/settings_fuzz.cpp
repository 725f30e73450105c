// The settings file on arbitrary bytes: any content parses, rewriting it changes only the values
// written, and what is written reads back.
//
// Input: one byte giving the length of a section name, one of a key, one of a value, those three
// texts, then the file's bytes.
#include "core/settings_file.h"
#include "fuzz_check.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace {

// A name or value this file format can hold: no line end, no "=" or brackets in a name, no
// blanks around it, no quotes around a value.
std::string usable(std::string_view text, bool name) {
    std::string out;
    for (char c : text) {
        if (c == '\r' || c == '\n' || c == '\0' || c == '\'' || c == '"' ||
            (name && (c == '=' || c == '[' || c == ']')))
            continue;
        out += c;
    }
    while (!out.empty() && (out.front() == ' ' || out.front() == '\t'))
        out.erase(0, 1);
    while (!out.empty() && (out.back() == ' ' || out.back() == '\t'))
        out.pop_back();
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 3)
        return 0;
    std::string_view bytes(reinterpret_cast<const char*>(data) + 3, size - 3);
    auto take = [&](std::size_t n) {
        const std::string_view part = bytes.substr(0, std::min(n, bytes.size()));
        bytes.remove_prefix(part.size());
        return part;
    };
    const std::string section = usable(take(data[0]), true);
    const std::string key = usable(take(data[1]), true);
    const std::string value = usable(take(data[2]), false);

    quillon::SettingsFile file = quillon::SettingsFile::Parse(bytes);
    const std::string serialized = file.serialize();
    FUZZ_CHECK(quillon::SettingsFile::Parse(serialized).serialize() == serialized);
    const auto old = file.value(section, key);
    FUZZ_CHECK(file.readString(section, key, "fallback") == (old ? *old : "fallback"));
    file.readInteger(section, key, 7);

    if (section.empty() || key.empty())
        return 0;
    file.writeString(section, key, value);
    FUZZ_CHECK(file.value(section, key) == value);
    const quillon::SettingsFile back = quillon::SettingsFile::Parse(file.serialize());
    FUZZ_CHECK(back.value(section, key) == value);
    FUZZ_CHECK(back.serialize() == file.serialize());
    return 0;
}
