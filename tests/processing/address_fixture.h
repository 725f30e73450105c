// What the address tests share: code page 932 text spelled in UTF-8, a small postal table, and
// the postal table the build made from the pinned package.
#pragma once

#include "text/text_encoding.h"

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <string_view>

namespace quillon::testing {

/// `utf8` as code page 932 bytes.
inline std::string Sjis(std::string_view utf8) {
    std::string out;
    ForeignChars foreign;
    Utf8ToCp932(utf8, out, foreign);
    return out;
}

/// Code page 932 `bytes` as UTF-8, for comparisons that print readably.
inline std::string Utf8(std::string_view bytes) {
    std::string out;
    Cp932ToUtf8(bytes, ForeignChars(), out);
    return out;
}

/// A postal table of a few entries, as the converter writes it: two cities named 府中市, a town
/// with two codes, a business code, a 郡.
inline std::string SmallPostalTable() {
    return Sjis("P\t北海道\r\n"
                "C\t札幌市北区\r\n"
                "0010010\t北十条西\r\n"
                "0600810\t北十条西\r\n"
                "C\t石狩郡当別町\r\n"
                "0613776\t太美町\r\n"
                "P\t東京都\r\n"
                "C\t千代田区\r\n"
                "1000000\t\r\n"
                "1000005\t丸の内\r\n"
                "1000013\t霞が関\r\n"
                "1008926\t霞が関\tB\r\n"
                "C\t府中市\r\n"
                "1830055\t府中町\r\n"
                "P\t京都府\r\n"
                "C\t京都市中京区\r\n"
                "6048171\t虎屋町\r\n"
                "6048501\t烏丸通御池下る\tB\r\n"
                "P\t広島県\r\n"
                "C\t府中市\r\n"
                "7260005\t府中町\r\n");
}

/// The postal table the build made, or empty when it was not made. Outside CI a test that needs
/// it skips then (the install script could not fetch the package); in CI it must be there.
inline std::string BuiltPostalTable() {
    const std::string path = QUILLON_POSTAL_TABLE;
    if (!path.empty() && std::filesystem::exists(path))
        return path;
    return {};
}

} // namespace quillon::testing

/// Skips the test when the built postal table is missing, unless in CI, where it fails.
#define QUILLON_NEED_POSTAL_TABLE(path)                                                            \
    const std::string path = ::quillon::testing::BuiltPostalTable();                               \
    if (path.empty()) {                                                                            \
        if (std::getenv("CI"))                                                                     \
            FAIL() << "Postal.txt was not built: scripts/install-deps.sh must fetch its package";  \
        GTEST_SKIP() << "Postal.txt was not built (run scripts/install-deps.sh)";                  \
    }
