/*
 * Maps the negative error codes to Japanese message templates and fills in their one variable
 * part. MessageTemplate looks a code up by negating it into an index, and FormatMessage builds the
 * final text on top of it. FieldPlace makes an argument for FormatMessage that points at a field.
 */
#include "core/messages.h"

#include <array>

namespace quillon {

namespace {
// Index n holds the template of code -n. The half-width katakana and the blank before "%s" are
// the program's wording and must stay exactly so.
constexpr std::array<std::string_view, 38> kTemplates = {
    "",
    "検索ﾊﾟﾀｰﾝが空です",
    "検索ﾊﾟﾀｰﾝが誤っています",
    "( )が対応していません",
    "[ ]が対応していません",
    "{ }内の範囲指定が誤っています",
    "ﾌｧｲﾙを開けません, %s",
    "ﾌｧｲﾙに書き込めません, %s",
    "処理対象ﾌｨｰﾙﾄﾞ番号が範囲外です",
    "処理対象ﾌｨｰﾙﾄﾞ番号が指定されていません",
    "処理対象ﾌｨｰﾙﾄﾞ番号の指定に誤りがあります",
    "検索ﾊﾟﾀｰﾝの正規表現に誤りがあります",
    "処理が定義されていません",
    "ﾋﾝﾄﾌｧｲﾙを読めません, %s",
    "定義ﾌｧｲﾙの書式が誤っています, %s",
    "異体字変換ﾃｰﾌﾞﾙを読めません",
    "",
    "",
    "特殊漢字変換ﾃｰﾌﾞﾙを読めません",
    "ﾊﾟﾀｰﾝの照合が複雑すぎます (%s)",
    "置換後のﾌｨｰﾙﾄﾞが長すぎます (%s)",
    "ﾒﾓﾘが不足しています",
    "ﾒﾓﾘが不足しています, %s",
    "処理を中止しました",
    "UTF-8 として読めないﾊﾞｲﾄがあります, %s",
    "Shift-JIS にない文字が外字領域の空きより多いため開けません, %s",
    "Shift-JIS にない文字があるため保存できません, %s",
    "UTF-8 に変換できない文字があるため保存できません, %s",
    "ﾌｧｲﾙの途中にある終端文字 (0x1A) で読み込みを終えました, %s",
    "失敗したﾌｧｲﾙがあるため、どのﾌｧｲﾙも置き換えていません, %s",
    "ﾊﾞｯｸｱｯﾌﾟを作れません, %s",
    "住所ﾃｰﾌﾞﾙを読めません, %s",
    "元に戻せなかったため、置き換えたままのﾌｧｲﾙです, %s",
    "置き換えていないﾌｧｲﾙです, %s",
    "電話番号変換の地域か無効を記す欄の指定が誤っています",
    "値の置換ﾘｽﾄを読めません, %s",
    "元に戻すための一時ﾌｧｲﾙに書き込めないため、この処理は行いませんでした, %s",
    "元に戻すための一時ﾌｧｲﾙを読めないため、元に戻せません, %s",
};
} // namespace

std::string_view MessageTemplate(int code) noexcept {
    // Code -37 selects the last of the 38 entries; -38 and any code from 0 up give an empty view.
    // The unused codes -16 and -17 also give one, from their blank entries.
    if (code >= 0 || -static_cast<long>(code) >= static_cast<long>(kTemplates.size()))
        return {};
    return kTemplates[static_cast<std::size_t>(-code)];
}

std::string FormatMessage(int code, std::string_view argument) {
    std::string_view templ = MessageTemplate(code);
    std::string out;
    auto at = templ.find("%s");
    // Only the first "%s" is replaced, and the argument is not searched, so a file name containing
    // "%s" comes out intact.
    if (at == std::string_view::npos) {
        out.assign(templ);
        return out;
    }
    out.reserve(templ.size() + argument.size());
    out.append(templ.substr(0, at));
    out.append(argument);
    out.append(templ.substr(at + 2));
    return out;
}

std::string FieldPlace(std::size_t record, std::size_t field) {
    // Record 3, field 2 gives "ﾚｺｰﾄﾞ 3, ﾌｨｰﾙﾄﾞ 2".
    return "ﾚｺｰﾄﾞ " + std::to_string(record) + ", ﾌｨｰﾙﾄﾞ " + std::to_string(field);
}

} // namespace quillon
