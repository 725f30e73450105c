// A plain reference matcher for the pattern engine's tests: the search and replacement steps
// followed one by one on a copy of a compiled node list, with no filter, no precomputed sets and
// plain recursion, so the engine's shortcuts can be checked against it.
#pragma once

#include "regex/reg.h"
#include "regex/reg_internal.h"

#include <string>
#include <string_view>
#include <vector>

namespace quillon::testing {

/// A copy of a compiled pattern that searches on its own, keeping its own group positions.
class RegReference {
public:
    /// Copies the nodes and the ignore-case switch of `list`.
    explicit RegReference(const TRegNodeList& list);

    /// The matched flag of the search of `subject`; `result` receives the replaced text.
    bool replace(std::string_view subject, std::string_view replacement, std::string& result);

    /// The nodes with the positions the searches so far recorded.
    const std::vector<TRegNode>& nodes() const { return m_nodes; }

private:
    std::vector<TRegNode> m_nodes;
    bool m_ignoreCase = false;
    std::string_view m_subject;
    std::vector<bool> m_doubleStart; // per position from 1: the platform's byte-type test

    int length() const { return static_cast<int>(m_subject.size()); }
    unsigned byteAt(int p) const {
        return static_cast<unsigned char>(m_subject[static_cast<std::size_t>(p - 1)]);
    }
    bool startsDoubleByte(int p) const;
    unsigned codeAt(int p, int& charLength) const;
    bool inSet(unsigned code, const std::string& description) const;
    bool literalAt(const std::string& text, int p) const;
    bool passes(const TRegNode& node, unsigned code) const;
    bool matchList(int first, int& pos, int bound);
    int matchNode(int index, int& pos, int bound);
    void appendGroupText(int number, std::string& out) const;
};

} // namespace quillon::testing
