/*
 * Turns an error number into Japanese text for messages. Numbers from errno and the program's own
 * constants from 0x10000 up go through one switch; a number it does not list falls to strerror_r,
 * and the bare number is the last resort. The path form appends that text to a printable file
 * name.
 */
#include "core/system_error.h"

#include "core/file_path.h"

#include <cerrno>
#include <cstring>

namespace quillon {

namespace {

// The GNU strerror_r returns its text, the POSIX one fills the buffer; both forms are taken.
[[maybe_unused]] const char* pickText(const char* text, const char*) {
    return text;
}
// The return type of strerror_r selects the overload at compile time, which leaves the other one
// unused. A nonzero result means the call failed, so the buffer is passed over and null leads to
// the numeric text.
[[maybe_unused]] const char* pickText(int result, const char* buffer) {
    return result == 0 ? buffer : nullptr;
}

} // namespace

std::string SystemErrorText(int errorNumber) {
    switch (errorNumber) {
    case ENOENT:
        return "ファイルが見つかりません";
    case ENOTDIR:
        return "指定されたパスが見つかりません";
    case EACCES:
    case EPERM:
        return "アクセスが拒否されました";
    case EROFS:
        return "書き込み禁止のファイル システムです";
    case ENOSPC:
    case EDQUOT:
        return "ディスクの空き容量が不足しています";
    case EISDIR:
        return "指定された名前はフォルダーです";
    case ENAMETOOLONG:
        return "ファイル名が長すぎます";
    case EIO:
        return "入出力デバイスのエラーです";
    case ENOMEM:
        return "メモリが不足しています";
    case kNotRegularFile:
        return "通常のファイルではありません";
    case kSameFile:
        return "同じファイルが二度指定されています";
    case kBackupIsInput:
        return "バックアップ先が処理するファイルの一つです";
    case kFileInUse:
        return "別の処理がこのファイルを使用中です";
    case kChangedWhileRead:
        return "読み込んだ後にファイルが変更されました";
    case kUntrustedLink:
        return "誰でも書き込めるフォルダーのシンボリック リンクはたどりません";
    default:
        break;
    }
    char buffer[256] = {};
    const char* text = pickText(::strerror_r(errorNumber, buffer, sizeof buffer), buffer);
    if (text && *text)
        return text;
    // Reached when the platform gives null or empty text; it keeps the result from ever being
    // empty.
    return "エラー " + std::to_string(errorNumber);
}

std::string PathWithReasonInParentheses(std::string_view path, int errorNumber) {
    std::string text = PrintableName(path);
    if (errorNumber != 0) {
        text += " (";
        text += SystemErrorText(errorNumber);
        text += ')';
    }
    return text;
}

} // namespace quillon
