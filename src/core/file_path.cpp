/*
 * Joins paths purely as text, without consulting the file system.
 */
#include "core/file_path.h"

namespace quillon {

std::string JoinPath(std::string_view folder, std::string_view name) {
    if (folder.empty() || (!name.empty() && name.front() == '/'))
        return std::string(name);
    std::string path(folder);
    // The early return rules out an empty folder, so back() is valid.
    if (path.back() != '/')
        path += '/';
    path += name;
    return path;
}

} // namespace quillon
