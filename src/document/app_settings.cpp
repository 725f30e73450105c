#include "document/app_settings.h"

#include "core/csv_list.h"
#include "core/int_parse.h"
#include "core/settings_file.h"

#include <algorithm>

namespace quillon {

namespace {

char foldAscii(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

WindowBounds readBounds(const SettingsFile& ini, const char* section, WindowBounds defaults) {
    return {ini.readInteger(section, "Left", defaults.left),
            ini.readInteger(section, "Top", defaults.top),
            ini.readInteger(section, "Width", defaults.width),
            ini.readInteger(section, "Height", defaults.height)};
}

void writeBounds(SettingsFile& ini, const char* section, const WindowBounds& bounds) {
    ini.writeInteger(section, "Left", bounds.left);
    ini.writeInteger(section, "Top", bounds.top);
    ini.writeInteger(section, "Width", bounds.width);
    ini.writeInteger(section, "Height", bounds.height);
}

} // namespace

// Bytes of a multi-byte character in UTF-8 are never ASCII, so folding bytes folds letters only.
bool RecentList::samePath(const std::string& a, const std::string& b) noexcept {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return foldAscii(x) == foldAscii(y);
           });
}

void RecentList::record(const std::string& path, int openOption) {
    const auto same = std::find_if(m_entries.begin(), m_entries.end(),
                                   [&](const RecentEntry& e) { return samePath(e.path, path); });
    if (same != m_entries.end())
        m_entries.erase(same);
    else if (count() >= kMaxEntries)
        m_entries.pop_back();
    m_entries.insert(m_entries.begin(), RecentEntry{path, openOption});
}

void RecentList::append(const std::string& path, int openOption) {
    if (count() < kMaxEntries)
        m_entries.push_back(RecentEntry{path, openOption});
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
        if (items.empty() || items[0].empty())
            break;
        const int option = items.size() > 1 ? ParseInt32(items[1]).value_or(0) : 0;
        settings.recent.append(items[0], option);
        settings.openOption = option;
    }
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
        const RecentEntry& entry = settings.recent.at(i);
        const std::vector<std::string> items{entry.path, std::to_string(entry.openOption)};
        ini.writeString("Recent", std::to_string(i), JoinCommaRules(items));
    }
    return ini.save(path);
}

} // namespace quillon
