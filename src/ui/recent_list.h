// The list of recently opened files behind the Reopen menu.
#pragma once

#include <QString>
#include <QVector>

namespace quillon {

struct RecentEntry {
    QString path;
    int openOption = 0; ///< the open option of the entry's last successful open
};

/// At most four entries, newest first, never two whose paths differ only in the case of ASCII
/// letters.
class RecentList {
public:
    static constexpr int kMaxEntries = 4;

    /// Puts `path` at the top: an entry of the same path (ASCII letters compared without case) is
    /// removed first, otherwise the oldest entry when the list is full.
    void record(const QString& path, int openOption);
    /// Appends an entry read from the settings, below those held; ignored when the list is full.
    void append(const QString& path, int openOption);
    void clear() { m_entries.clear(); }

    int count() const noexcept { return static_cast<int>(m_entries.size()); }
    const RecentEntry& at(int i) const { return m_entries.at(i); }

    /// True when `a` and `b` are equal apart from the case of ASCII letters.
    static bool samePath(const QString& a, const QString& b);

private:
    QVector<RecentEntry> m_entries;
};

} // namespace quillon
