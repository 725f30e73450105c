/*
 * Checks the texts given for system errors: fixed Japanese wording for common causes, the
 * platform's own text for others, and a path joined with its reason.
 */
#include "core/system_error.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

namespace quillon {
namespace {

TEST(SystemErrorText, CommonCausesInJapanese) {
    struct Case {
        int error;
        const char* text;
    };
    // Some causes share a text, such as EACCES with EPERM and ENOSPC with EDQUOT.
    const Case cases[] = {
        {ENOENT, "ファイルが見つかりません"},
        {EACCES, "アクセスが拒否されました"},
        {EPERM, "アクセスが拒否されました"},
        {EROFS, "書き込み禁止のファイル システムです"},
        {ENOSPC, "ディスクの空き容量が不足しています"},
        {EDQUOT, "ディスクの空き容量が不足しています"},
        {EISDIR, "指定された名前はフォルダーです"},
        {ENAMETOOLONG, "ファイル名が長すぎます"},
        {EIO, "入出力デバイスのエラーです"},
        {kNotRegularFile, "通常のファイルではありません"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SystemErrorText(c.error), c.text) << "errno " << c.error;
}

TEST(SystemErrorText, OtherCausesKeepThePlatformText) {
    EXPECT_EQ(SystemErrorText(EXDEV), std::strerror(EXDEV));
    // The wording for an unknown number depends on the platform, so just its presence is checked.
    EXPECT_FALSE(SystemErrorText(99999).empty());
}

TEST(PathWithReasonInParentheses, ReasonInParenthesesAfterThePath) {
    EXPECT_EQ(PathWithReasonInParentheses("/tmp/a b.csv", ENOSPC),
              "/tmp/a b.csv (ディスクの空き容量が不足しています)");
    // Error 0 carries no reason, so the path stands alone.
    EXPECT_EQ(PathWithReasonInParentheses("a.csv", 0), "a.csv");
}

} // namespace
} // namespace quillon
