/*
 * Keeps a short list of recently used paths, newest first, with paths compared without regard to
 * ASCII case. Recording works at the top of the list and appending at the bottom, so a stored list
 * is refilled newest entry first.
 */
#include "ui/recent_list.h"

#include <algorithm>

namespace quillon {

namespace {
char16_t foldAscii(char16_t c) {
    return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c - u'A' + u'a') : c;
}
} // namespace

bool RecentList::samePath(const QString& a, const QString& b) {
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i)
        if (foldAscii(a[i].unicode()) != foldAscii(b[i].unicode()))
            return false;
    return true;
}

void RecentList::record(const QString& path, int openOption) {
    auto same = std::find_if(m_entries.begin(), m_entries.end(),
                             [&](const RecentEntry& e) { return samePath(e.path, path); });
    // Removing the same path already frees a place, so the oldest entry goes only for a new path:
    // with A, B, C, D held, C gives C, A, B, D, while E gives E, A, B, C.
    if (same != m_entries.end())
        m_entries.erase(same);
    else if (m_entries.size() >= kMaxEntries)
        m_entries.removeLast();
    m_entries.prepend(RecentEntry{path, openOption});
}

void RecentList::append(const QString& path, int openOption) {
    if (m_entries.size() < kMaxEntries)
        m_entries.push_back(RecentEntry{path, openOption});
}

} // namespace quillon
