// Running a check where file permissions bind: tests of refused writes must not pass by luck
// under root, which ignores permission bits, so there they run as the user nobody.
#pragma once

#include <functional>
#include <string>

namespace quillon::testing {

/// True when this process runs as root, whose writes permission bits do not stop.
bool RunningAsRoot();

/// Under root, makes this process the user nobody (no supplementary groups); elsewhere does
/// nothing. For a child process that is about to run the check or a program: false when the
/// rights could not be dropped.
bool DropRootRights();

/// Runs `check` where permissions bind: in a child process that dropped root's rights, or
/// directly when this process is not root. Returns what `check` returns (empty when all was as
/// expected), or a text that says why the child did not finish. `check` reports through its
/// result, never through test assertions, which a child would keep to itself.
std::string CheckWithoutRootRights(const std::function<std::string()>& check);

} // namespace quillon::testing
