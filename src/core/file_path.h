// Paths as the program builds them: a name looked for in a folder.
#pragma once

#include <string>
#include <string_view>

namespace quillon {

/// `folder`/`name` with one slash between them, or `name` itself when it is absolute or the
/// folder is empty (the current working directory).
std::string JoinPath(std::string_view folder, std::string_view name);

} // namespace quillon
