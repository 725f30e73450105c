/*
 * Holds a settings file as a list of sections, each a list of lines that keep their original text
 * beside the parsed key and value. Lookups go by the parsed parts, while serializing puts out the
 * text alone, so a line that was not written to comes back with its spacing intact. The header of
 * a section is itself the first of its lines. Lines ahead of the first header sit in a section
 * without one, which lookups pass over. Writing changes memory only; save() puts the result on
 * disk.
 */
#include "core/settings_file.h"

#include "core/file_replace.h"
#include "core/int_parse.h"
#include "core/line_walker.h"
#include "core/whole_file.h"

namespace quillon {

namespace {

// Blanks around keys and values are not part of them, as the system's own reader has it.
bool isSpace(char c) noexcept {
    return c == ' ' || c == '\t';
}

std::string_view trim(std::string_view s) noexcept {
    while (!s.empty() && isSpace(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && isSpace(s.back()))
        s.remove_suffix(1);
    return s;
}

// Folds A to Z alone, whatever the locale; other bytes must match exactly.
char foldAscii(char c) noexcept {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool equalsIgnoringCase(std::string_view a, std::string_view b) noexcept {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (foldAscii(a[i]) != foldAscii(b[i]))
            return false;
    return true;
}

} // namespace

SettingsFile SettingsFile::Parse(std::string_view bytes) {
    SettingsFile file;
    // Takes the lines before the first header, and is there even when the input has none.
    file.m_sections.push_back(Section{});
    LineWalker lines(bytes, LineEnds::Any);
    for (std::string_view raw; lines.next(raw);) {
        std::string_view text = trim(raw);
        if (!text.empty() && text.front() == '[') {
            std::string_view name = text.substr(1);
            // Text after the bracket is not part of the name, so "[Main] x" names "Main"; without
            // a closing bracket the rest of the line is the name.
            if (std::size_t close = name.find(']'); close != std::string_view::npos)
                name = name.substr(0, close);
            file.m_sections.push_back(Section{std::string(trim(name)), true, {}});
            file.m_sections.back().lines.push_back(Line{std::string(raw), {}, {}, false});
            continue;
        }
        Line line{std::string(raw), {}, {}, false};
        // The first "=" divides the line: "a = b=c" gives key "a" and value "b=c". A line such as
        // "=x" has no key, so it is kept as text but can't be looked up.
        if (std::size_t eq = text.find('='); eq != std::string_view::npos) {
            line.key = std::string(trim(text.substr(0, eq)));
            line.rawValue = std::string(trim(text.substr(eq + 1)));
            line.isEntry = !line.key.empty();
        }
        file.m_sections.back().lines.push_back(std::move(line));
    }
    return file;
}

bool SettingsFile::load(const std::string& path) {
    // Cleared before reading, so a failed load leaves no old values behind.
    m_sections.clear();
    std::string bytes;
    if (ReadRegularFile(path, bytes) != ReadStatus::Ok)
        return false;
    *this = Parse(bytes);
    return true;
}

// Takes the first match. The section without a header is skipped, even for an empty name. The
// pointer holds until a section is added or the contents are replaced.
const SettingsFile::Section* SettingsFile::findSection(std::string_view name) const {
    for (const Section& s : m_sections)
        if (s.hasHeader && equalsIgnoringCase(s.name, name))
            return &s;
    return nullptr;
}

SettingsFile::Section* SettingsFile::findSection(std::string_view name) {
    for (Section& s : m_sections)
        if (s.hasHeader && equalsIgnoringCase(s.name, name))
            return &s;
    return nullptr;
}

std::optional<std::string> SettingsFile::value(std::string_view section,
                                               std::string_view key) const {
    const Section* s = findSection(section);
    if (!s)
        return std::nullopt;
    for (const Line& line : s->lines) {
        if (!line.isEntry || !equalsIgnoringCase(line.key, key))
            continue;
        std::string_view v = line.rawValue;
        // The length test keeps a lone quote from counting as both ends. The blanks outside were
        // trimmed at parsing, so those inside the quotes survive: "' a '" gives " a ".
        if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
            v = v.substr(1, v.size() - 2);
        return std::string(v);
    }
    return std::nullopt;
}

std::string SettingsFile::readString(std::string_view section, std::string_view key,
                                     std::string_view fallback) const {
    std::optional<std::string> v = value(section, key);
    // A key with nothing after "=" yields an empty string, not the fallback.
    return v ? *v : std::string(fallback);
}

int SettingsFile::readInteger(std::string_view section, std::string_view key, int fallback) const {
    std::optional<std::string> v = value(section, key);
    if (!v)
        return fallback;
    std::optional<std::int32_t> number = ParseInt32(*v);
    return number ? *number : fallback;
}

void SettingsFile::writeString(std::string_view section, std::string_view key,
                               std::string_view text) {
    Line entry{std::string(key) + "=" + std::string(text), std::string(key), std::string(text),
               true};
    Section* s = findSection(section);
    if (!s) {
        // After a failed load, or on a new object, the list is empty; this restores the headerless
        // first section that Parse() creates.
        if (m_sections.empty())
            m_sections.push_back(Section{});
        m_sections.push_back(Section{std::string(section), true, {}});
        // Taken after the push, which may move the sections in memory.
        s = &m_sections.back();
        s->lines.push_back(Line{"[" + std::string(section) + "]", {}, {}, false});
        s->lines.push_back(std::move(entry));
        return;
    }
    std::size_t insertAt = 1; // after the header line
    for (std::size_t i = 0; i < s->lines.size(); ++i) {
        Line& line = s->lines[i];
        if (!line.isEntry)
            continue;
        // The first line with this key is replaced, the same one value() reads; later duplicates
        // stay as they are. The whole line is rewritten, so its old spacing and quotes go.
        if (equalsIgnoringCase(line.key, key)) {
            line = std::move(entry);
            return;
        }
        // Remembers the place after the last entry seen. With a header, "a=1", a comment, "b=2"
        // and a blank line, the new key goes to index 4, ahead of the blank line.
        insertAt = i + 1;
    }
    s->lines.insert(s->lines.begin() + static_cast<std::ptrdiff_t>(insertAt), std::move(entry));
}

void SettingsFile::writeInteger(std::string_view section, std::string_view key, int number) {
    writeString(section, key, std::to_string(number));
}

std::string SettingsFile::serialize() const {
    std::string out;
    for (const Section& s : m_sections)
        for (const Line& line : s.lines) {
            out += line.text;
            out += "\r\n";
        }
    return out;
}

bool SettingsFile::save(const std::string& path) const {
    // Built before the replacement starts, so running out of memory here throws to the caller with
    // the file untouched.
    const std::string bytes = serialize();
    try {
        return ReplaceFile(path, [&](int fd) { return WriteAll(fd, bytes.data(), bytes.size()); });
    } catch (const IoError&) {
        return false; // the caller falls back to the user's configuration folder
    }
}

} // namespace quillon
