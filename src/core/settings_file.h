// The program's settings file: a Windows-style initialisation file of sections and key=value
// lines, read and rewritten without losing what this program does not know.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillon {

/// An initialisation file held in memory. Section names and keys compare without regard to the
/// case of ASCII letters; the first of two equal sections or keys is the one that counts. Lines
/// this class does not understand (comments, blank lines, text without "=") are kept in place,
/// and so are unknown sections and keys, so rewriting a file changes only the values written.
class SettingsFile {
public:
    /// Parses `bytes`; line ends may be CR LF, LF or CR. Any content is accepted.
    static SettingsFile Parse(std::string_view bytes);

    /// Replaces the contents by the file at `path`; a file that does not exist or cannot be read
    /// leaves the settings empty. True when the file was read.
    bool load(const std::string& path);

    /// The value of `key` in `section` with blanks around it removed, and one pair of matching
    /// single or double quotes around the whole value removed; nothing when the key is missing.
    std::optional<std::string> value(std::string_view section, std::string_view key) const;
    /// The value of `key` in `section`, or `fallback` when the key is missing.
    std::string readString(std::string_view section, std::string_view key,
                           std::string_view fallback) const;
    /// The value of `key` in `section` read as a 32-bit integer (decimal, or hexadecimal after
    /// "$" or "0x"), or `fallback` when the key is missing or its value is not an integer.
    int readInteger(std::string_view section, std::string_view key, int fallback) const;

    /// Sets `key` in `section` to `text`: an existing line of that key is replaced where it
    /// stands, a new key goes after the section's last key, a new section at the end.
    void writeString(std::string_view section, std::string_view key, std::string_view text);
    /// Sets `key` in `section` to `number` in decimal.
    void writeInteger(std::string_view section, std::string_view key, int number);

    /// The file's bytes, every line ended by CR LF.
    std::string serialize() const;
    /// Writes serialize() to `path`, replacing the file in one step (a temporary file in the same
    /// folder renamed over it), so a failure never leaves half a file. False when it failed.
    bool save(const std::string& path) const;

private:
    struct Line {
        std::string text;     // the line as read or written, without its line end
        std::string key;      // trimmed key; empty for a line that is not key=value
        std::string rawValue; // trimmed text after the first "="
        bool isEntry = false;
    };
    struct Section {
        std::string name; // empty for the lines before the first section header
        bool hasHeader = false;
        std::vector<Line> lines;
    };
    std::vector<Section> m_sections;

    const Section* findSection(std::string_view name) const;
    Section* findSection(std::string_view name);
};

} // namespace quillon
