/*
 * Loads and stores the windows' state through a SettingsFile and keeps the order of the recent
 * list. Reading starts from a default AppSettings and hands its values to the lookups as
 * fallbacks; a recent line is split into items, turned into an entry by entryOf and appended in
 * file order. Writing loads the existing file first, sets its own keys over it and saves, with
 * itemsOf building the lines that entryOf reads back.
 */
#include "document/app_settings.h"

#include "core/csv_list.h"
#include "core/int_parse.h"
#include "core/settings_file.h"

#include <algorithm>
#include <string_view>
#include <utility>

namespace quillon {

namespace {

char foldAscii(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// Each key falls back on its own, so a section that holds only Width keeps the default Left, Top
// and Height.
WindowBounds readBounds(const SettingsFile& ini, const char* section, WindowBounds defaults) {
    return {ini.readInteger(section, "Left", defaults.left),
            ini.readInteger(section, "Top", defaults.top),
            ini.readInteger(section, "Width", defaults.width),
            ini.readInteger(section, "Height", defaults.height)};
}

// The key names must match those in readBounds, or the saved place is not found at the next start.
void writeBounds(SettingsFile& ini, const char* section, const WindowBounds& bounds) {
    ini.writeInteger(section, "Left", bounds.left);
    ini.writeInteger(section, "Top", bounds.top);
    ini.writeInteger(section, "Width", bounds.width);
    ini.writeInteger(section, "Height", bounds.height);
}

// How a recent entry names its encoding and line ends after its path and open option. Older
// programs read the first two items only, so the line stays theirs too.
struct Name {
    const char* text;
    int value;
};
constexpr Name kEncodingNames[] = {{"cp932", static_cast<int>(TextEncoding::Cp932)},
                                   {"utf-8", static_cast<int>(TextEncoding::Utf8)},
                                   {"utf-8-bom", static_cast<int>(TextEncoding::Utf8Bom)}};
constexpr Name kNewlineNames[] = {{"crlf", static_cast<int>(Newline::CrLf)},
                                  {"cr", static_cast<int>(Newline::Cr)},
                                  {"lf", static_cast<int>(Newline::Lf)}};

// The match is exact, case included: "UTF-8" is not found. An unknown or empty name gives nullopt,
// and entryOf then leaves that field unset instead of rejecting the entry.
template <std::size_t N> std::optional<int> valueOf(const Name (&names)[N], std::string_view text) {
    for (const Name& name : names)
        if (text == name.text)
            return name.value;
    return std::nullopt;
}

// A value missing from the table, such as TextEncoding::Auto, gives an empty string, which valueOf
// reads back as unset.
template <std::size_t N> std::string nameOf(const Name (&names)[N], int value) {
    for (const Name& name : names)
        if (name.value == value)
            return name.text;
    return {};
}

// `items` must hold at least the path, as items[0] is read unchecked; ReadAppSettings tests that
// first. The rest is optional: the items a.csv, 1, an empty one and lf give open option 1, no
// encoding and Newline::Lf.
RecentEntry entryOf(const std::vector<std::string>& items) {
    RecentEntry entry;
    entry.path = items[0];
    entry.openOption = items.size() > 1 ? ParseInt32(items[1]).value_or(0) : 0;
    if (items.size() > 2)
        if (const std::optional<int> encoding = valueOf(kEncodingNames, items[2]))
            entry.encoding = static_cast<TextEncoding>(*encoding);
    if (items.size() > 3)
        if (const std::optional<int> newline = valueOf(kNewlineNames, items[3]))
            entry.newline = static_cast<Newline>(*newline);
    return entry;
}

std::vector<std::string> itemsOf(const RecentEntry& entry) {
    std::vector<std::string> items{entry.path, std::to_string(entry.openOption)};
    // Items are told apart by position, so line ends without an encoding need an empty third item
    // to stay fourth. With neither set, the line has just its two older items.
    if (entry.encoding || entry.newline) {
        items.push_back(entry.encoding ? nameOf(kEncodingNames, static_cast<int>(*entry.encoding))
                                       : std::string());
        if (entry.newline)
            items.push_back(nameOf(kNewlineNames, static_cast<int>(*entry.newline)));
    }
    return items;
}

constexpr char kFolders[] = "Folders";

} // namespace

ReadChoice RecentEntry::readChoice() const {
    // A missing encoding becomes Auto, while missing line ends are passed on still unset.
    return ReadChoice{encoding.value_or(TextEncoding::Auto), newline};
}

// Bytes of a multi-byte character in UTF-8 are never ASCII, so folding bytes folds letters only.
bool RecentList::samePath(const std::string& a, const std::string& b) noexcept {
    // The sizes are compared first because this form of std::equal reads as many characters from
    // `b` as `a` has, and would run past the end of a shorter `b`.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return foldAscii(x) == foldAscii(y);
           });
}

void RecentList::record(const std::string& path, int openOption) {
    record(RecentEntry{path, openOption});
}

void RecentList::record(RecentEntry entry) {
    const auto same = std::find_if(m_entries.begin(), m_entries.end(), [&](const RecentEntry& e) {
        return samePath(e.path, entry.path);
    });
    // One entry at most makes room. Recording a listed path in a full list of four takes out its
    // old place, so the other three stay; a new path pushes out the last entry, the oldest. Either
    // way the insert brings the count back to four.
    if (same != m_entries.end())
        m_entries.erase(same);
    else if (count() >= kMaxEntries)
        m_entries.pop_back();
    m_entries.insert(m_entries.begin(), std::move(entry));
}

void RecentList::append(const std::string& path, int openOption) {
    append(RecentEntry{path, openOption});
}

void RecentList::append(RecentEntry entry) {
    if (count() < kMaxEntries)
        m_entries.push_back(std::move(entry));
}

AppSettings ReadAppSettings(const std::string& path) {
    SettingsFile ini;
    ini.load(path);
    AppSettings settings;
    settings.mainWindow = readBounds(ini, "MainWindow", settings.mainWindow);
    settings.definitionWindow = readBounds(ini, "DefWindow", settings.definitionWindow);
    for (int i = 0; i < RecentList::kMaxEntries; ++i) {
        const std::vector<std::string> items =
            SplitCommaRules(ini.readString("Recent", std::to_string(i), ""));
        // Reading ends at the first gap: with keys 0, 1 and 3 in the file, entry 3 is not read.
        if (items.empty() || items[0].empty())
            break;
        RecentEntry entry = entryOf(items);
        // Each entry overwrites this, so the last one read decides; with no entry it stays unset.
        settings.openOption = entry.openOption;
        settings.recent.append(std::move(entry));
    }
    settings.folders.data = ini.readString(kFolders, "Data", "");
    settings.folders.definition = ini.readString(kFolders, "Definition", "");
    settings.folders.list = ini.readString(kFolders, "List", "");
    settings.repeatLimit = ini.readInteger("Option", "Repeat", settings.repeatLimit);
    settings.historyMegabytes =
        ini.readInteger("Option", "HistoryLimit", settings.historyMegabytes);
    settings.definitionFile = ini.readString("Option", "Def", settings.definitionFile);
    return settings;
}

bool WriteAppSettings(const std::string& path, const AppSettings& settings) {
    SettingsFile ini;
    ini.load(path); // what this program does not write stays as it is
    writeBounds(ini, "MainWindow", settings.mainWindow);
    writeBounds(ini, "DefWindow", settings.definitionWindow);
    for (int i = 0; i < settings.recent.count(); ++i) {
        ini.writeString("Recent", std::to_string(i),
                        JoinCommaRules(itemsOf(settings.recent.at(i))));
    }
    // A folder not known yet leaves what the file holds.
    const std::pair<const char*, const std::string*> folders[] = {
        {"Data", &settings.folders.data},
        {"Definition", &settings.folders.definition},
        {"List", &settings.folders.list}};
    for (const auto& [key, folder] : folders)
        if (!folder->empty())
            ini.writeString(kFolders, key, *folder);
    return ini.save(path);
}

} // namespace quillon
