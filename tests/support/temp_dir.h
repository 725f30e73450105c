// A folder of its own for one test, removed with everything in it when the test ends.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace quillon::testing {

class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const noexcept { return m_path; }
    /// The full path of `name` inside the folder.
    std::string file(std::string_view name) const { return (m_path / name).string(); }
    /// Writes `bytes` to `name` inside the folder and returns its full path.
    std::string write(std::string_view name, std::string_view bytes) const;
    /// The bytes of `name` inside the folder (empty when it does not exist).
    std::string read(std::string_view name) const;

private:
    std::filesystem::path m_path;
};

/// The bytes of the file at `path`, empty when it cannot be read.
std::string ReadBytes(const std::string& path);

} // namespace quillon::testing
