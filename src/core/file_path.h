// Paths as the program builds them: a name looked for in a folder.
#pragma once

#include <string>
#include <string_view>

namespace quillon {

/// `folder`/`name` with one slash between them, or `name` itself when it is absolute or the
/// folder is empty (the current working directory).
std::string JoinPath(std::string_view folder, std::string_view name);

/// `name` as a message prints it: every control character (C0, DEL, and C1 written as UTF-8)
/// as "\xHH", so that a file name cannot move the cursor or change the terminal; every other
/// byte as it is, backslashes too, since in code page 932 they may be the trail of a character.
std::string PrintableName(std::string_view name);

} // namespace quillon
