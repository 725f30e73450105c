/*
 * Joins lines into CR LF text and replaces a file with given bytes; folders are made inside the
 * same outcome handling, so a failure there also comes back as a FileOutcome.
 */
#include "document/list_file.h"

#include "core/data_paths.h"
#include "core/file_replace.h"
#include "core/messages.h"

#include <cerrno>

namespace quillon {

std::string ListFileBytes(const std::vector<std::string>& lines) {
    std::string out;
    for (const std::string& line : lines) {
        out += line;
        out += "\r\n";
    }
    return out;
}

FileOutcome SaveListFile(const std::string& path, std::string_view bytes) {
    return WriteWithFolders(path, [&] {
        return ReplaceFile(path, [&](int fd) { return WriteAll(fd, bytes.data(), bytes.size()); });
    });
}

} // namespace quillon
