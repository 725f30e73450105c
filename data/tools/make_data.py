#!/usr/bin/env python3
"""Builds the data files that ship with the program: Itaiji.txt, SpKanji.txt, Hint.txt and
Default.def, all in code page 932 with CR LF line ends.

    python3 data/tools/make_data.py [--kanjidic PATH] [--out DIR]

The variant-kanji pairs come from three places, merged in this order (a later one wins):
  1. the cross-references of KANJIDIC (Debian package "kanjidic", /usr/share/edict/kanjidic):
     a kanji outside the Joyo list that refers to a Joyo kanji is taken as its old or variant form;
     where a non-Joyo kanji refers only to a Jinmeiyo kanji, that one is the target;
  2. HAND_PAIRS below: the pairs that matter most in names and addresses, kept whatever KANJIDIC
     says;
  3. NEC_SELECTED_PAIRS below: the NEC-selected IBM extension kanji (0xED40-0xEEEC), whose only
     source is this hand list (checked against the Unihan variant fields).
EXCLUDED names cross-references that are no variant relation in Japanese use.

Only the kanji rows of the table take kanji; the extension characters at 0xFA40-0xFC4B can be no
source at all: their lead bytes lie outside both the table index (0xF0-0xFC give no index) and
the lead bytes of the conversion steps, so neither Itaiji.txt nor SpKanji.txt can name them. The
default definition and the hints convert the common ones with pattern steps instead.
"""

import argparse
import os
import re
import sys

# --- code page 932 helpers -----------------------------------------------------------------


def sjis(ch):
    """The code page 932 bytes of `ch` as the system encoder chooses them."""
    return ch.encode("cp932")


def table_index(code):
    """(row - 1) * 94 + (cell - 1) of a double-byte code, as the program's SjisToIndex."""
    lead, trail = code[0], code[1]
    t = trail - 1 if trail >= 0x80 else trail
    t -= 0x40
    lead = lead - 0x40 if lead >= 0xE0 else lead
    row2 = 2 * (lead - 0x81)
    if t >= 0x5E:
        row2 += 1
        t -= 0x5E
    return row2 * 94 + t


def jis_x0208_code(ch):
    """The two bytes of `ch` when it is a JIS X 0208 character, else None."""
    try:
        code = sjis(ch)
    except UnicodeEncodeError:
        return None
    if len(code) != 2:
        return None
    lead = code[0]
    in_rows = 0x81 <= lead <= 0x84 or 0x88 <= lead <= 0x9F or 0xE0 <= lead <= 0xEA
    if not in_rows:
        return None
    if lead == 0xEA and code[1] > 0xA4:  # row 84 ends at cell 6
        return None
    return code


def decode(code):
    return code.decode("cp932")


def ibm_codes():
    """Character -> its code in the IBM extension rows (0xFA40-0xFC4B)."""
    found = {}
    for lead in (0xFA, 0xFB, 0xFC):
        for trail in range(0x40, 0xFD):
            if trail == 0x7F:
                continue
            code = bytes([lead, trail])
            try:
                found[decode(code)] = code
            except UnicodeDecodeError:
                pass
    return found


IBM = ibm_codes()


def encode_text(text):
    """Bytes of a text for the data files. «X» marks X as its IBM extension code (0xFA-0xFC), which
    the system encoder would not choose for every character."""
    out = bytearray()
    i = 0
    while i < len(text):
        if text[i] == "«":
            end = text.index("»", i)
            for ch in text[i + 1 : end]:
                out += IBM[ch]
            i = end + 1
            continue
        out += sjis(text[i])
        i += 1
    return bytes(out)


def comma_item(value):
    """One value written by the comma rules: quoted when it holds a byte 0x01-0x20, a double quote
    or a comma."""
    raw = value if isinstance(value, bytes) else encode_text(value)
    if any(b <= 0x20 for b in raw) or b'"' in raw or b"," in raw:
        return b'"' + raw.replace(b'"', b'""') + b'"'
    return raw


def write_lines(path, lines):
    with open(path, "wb") as f:
        for line in lines:
            f.write(line + b"\r\n")


# --- Itaiji.txt: the symbol rows ------------------------------------------------------------

# Half-width katakana punctuation and their full-width forms in row 1.
KANA_PUNCTUATION = {0xA1: "。", 0xA2: "「", 0xA3: "」", 0xA4: "、", 0xA5: "・", 0xB0: "ー",
                    0xDE: "゛", 0xDF: "゜"}


def symbol_pairs():
    """(source code, target byte): each full-width character of rows 1 to 3 with a one-byte
    counterpart, one source per target so that both directions of the table agree."""
    pairs = []
    for byte in range(0x20, 0x7F):
        if byte == 0x20:
            full = "\u3000"
        elif byte == 0x22:
            full = "”"  # the full-width quotation mark U+FF02 is an IBM extension only
        elif byte == 0x27:
            full = "’"  # likewise U+FF07
        else:
            full = chr(0xFF00 + byte - 0x20)
        code = jis_x0208_code(full)
        if code is None or table_index(code) >= 3 * 94:
            raise SystemExit("no row 1-3 form for 0x%02X" % byte)
        pairs.append((code, byte))
    for byte, full in KANA_PUNCTUATION.items():
        pairs.append((jis_x0208_code(full), byte))
    return pairs


# --- Itaiji.txt: the kanji rows -------------------------------------------------------------

# Old or variant form -> standard form, kept whatever the dictionary says.
HAND_PAIRS = (
    "國国 學学 澤沢 邊辺 邉辺 齋斎 齊斉 濱浜 廣広 櫻桜 嶋島 嶌島 嵜崎 碕崎 龍竜 瀧滝 舘館 冨富 峯峰 "
    "巖巌 眞真 惠恵 榮栄 萬万 藏蔵 應応 壽寿 彌弥 實実 豐豊 驛駅 縣県 鐵鉄 鐡鉄 廳庁 會会 邨村 淺浅 "
    "靜静 禮礼 兒児 辯弁 辨弁 圓円 團団 臺台 聲声 拜拝 條条 戀恋 擧挙 髮髪 晝昼 譽誉 壹壱 參参 "
    "寶宝 寳宝 龜亀 與与 穗穂 稻稲 鷄鶏 黨党 默黙 莊荘 藝芸 藥薬 讀読 證証 關関 檢検 醫医 澁渋 "
    "渕淵 曾曽 埜野 嶽岳 來来 佛仏 亞亜 恆恒 惡悪 戰戦 發発 盡尽 聽聴 顯顕 驗験 靈霊 鹽塩 鑛鉱 "
    "櫻桜 獨独 增増 澄澄"
)

# NEC-selected IBM extension kanji (rows 89-92), by code, -> their JIS X 0208 forms. Codes, not
# characters, because several of these are compatibility ideographs that editors and tools may
# silently replace by their unified forms.
NEC_SELECTED_PAIRS = (
    "ED80:塚 ED81:増 ED8E:寛 ED95:崎 ED9E:徳 EDA1:悦 EDB1:教 EDB4:昂 EDBC:晴 "
    "EDC4:朗 EDC7:桑 EDC9:柳 EDD2:横 EDE4:清 EDEE:浜 EDF1:瀬 EDF9:熙 EE42:猪 "
    "EE59:益 EE61:礼 EE62:神 EE63:祥 EE65:福 EE69:靖 EE6C:精 EE70:緑 EE71:緒 "
    "EE74:羨 EE75:羽 EE82:薫 EE8D:諸 EE92:頼 EE98:逸 EE9A:郎 EE9B:都 EE9C:郷 "
    "EEA5:鉛 EECD:隆 EED6:青 EEDA:飯 EEDB:飼 EEDD:館 EEE0:高 EEEA:鶴 EEEC:黒 "
    "ED4A:昇 ED64:宜 ED78:哲 EDC5:杉 EE52:瓶 EED4:鶴 EED5:鶴 EDF8:輝 "
)

# Cross-references that are no old-form or variant relation in Japanese use.
EXCLUDED = set("仂")

JOYO_GRADES = set(range(1, 9))


def read_kanjidic(path):
    """Kanji -> (grade, [JIS X 0208 cross-references])."""
    entries = {}
    with open(path, "rb") as f:
        for raw in f:
            if raw.startswith(b"#"):
                continue
            line = raw.decode("euc-jp", "replace")
            fields = line.split()
            if not fields:
                continue
            grade = 0
            refs = []
            for field in fields[1:]:
                if re.fullmatch(r"G\d+", field):
                    grade = int(field[1:])
                elif re.fullmatch(r"XJ0[0-9A-Fa-f]{4}", field):
                    jis = bytes.fromhex(field[3:])
                    refs.append(bytes([jis[0] | 0x80, jis[1] | 0x80]).decode("euc-jp"))
            entries[fields[0]] = (grade, refs)
    return entries


def dictionary_pairs(entries):
    pairs = {}
    grade = lambda k: entries.get(k, (0, []))[0]
    for kanji, (g, refs) in entries.items():
        if g in JOYO_GRADES or kanji in EXCLUDED:
            continue
        joyo = [r for r in refs if grade(r) in JOYO_GRADES]
        if joyo:
            pairs[kanji] = joyo[0]  # the dictionary lists the usual form first
        elif g != 9:
            jinmei = [r for r in refs if grade(r) == 9]
            if jinmei:
                pairs[kanji] = jinmei[0]
    return pairs


def split_pairs(text):
    return [(item[0], item[1]) for item in text.split()]


def kanji_pairs(kanjidic_path):
    """(source code, target code) sorted by the source's table index."""
    pairs = {}
    if kanjidic_path:
        pairs.update(dictionary_pairs(read_kanjidic(kanjidic_path)))
    for old, new in split_pairs(HAND_PAIRS):
        if old != new:
            pairs[old] = new
    codes = {}
    for old, new in pairs.items():
        source = jis_x0208_code(old)
        if source is None or source[0] < 0x88:
            continue
        codes[source] = new
    for item in NEC_SELECTED_PAIRS.split():
        code, new = item.split(":")
        codes[bytes.fromhex(code)] = new
    # A target that is itself a source would chain on the user's next run: follow it to the end.
    by_char = {decode(code): new for code, new in codes.items()}
    result = []
    for source, new in codes.items():
        seen = set()
        while new in by_char and new not in seen:
            seen.add(new)
            new = by_char[new]
        target = jis_x0208_code(new)
        if target is None or target[0] < 0x88:
            raise SystemExit("target %s of %s is no JIS X 0208 kanji" % (new, decode(source)))
        if target != source:
            result.append((source, target))
    result.sort(key=lambda pair: table_index(pair[0]))
    return result


def itaiji_lines(kanjidic_path):
    lines = [code + bytes([b]) for code, b in symbol_pairs()]
    lines.sort(key=lambda line: table_index(line))
    lines += [source + target for source, target in kanji_pairs(kanjidic_path)]
    return lines


# --- SpKanji.txt ----------------------------------------------------------------------------

ROMAN = ["I", "II", "III", "IV", "V", "VI", "VII", "VIII", "IX", "X"]

LIST_TEXT = {
    "㍉": "ミリ", "㌔": "キロ", "㌢": "センチ", "㍍": "メートル", "㌘": "グラム", "㌧": "トン",
    "㌃": "アール", "㌶": "ヘクタール", "㍑": "リットル", "㍗": "ワット", "㌍": "カロリー",
    "㌦": "ドル", "㌣": "セント", "㌫": "パーセント", "㍊": "ミリバール", "㌻": "ページ",
    "㎜": "mm", "㎝": "cm", "㎞": "km", "㎎": "mg", "㎏": "kg", "㏄": "cc", "㎡": "m2",
    "㍻": "平成", "㍼": "昭和", "㍽": "大正", "㍾": "明治",
    "〝": "“", "〟": "”", "№": "No.", "㏍": "K.K.", "℡": "TEL",
    "㊤": "（上）", "㊥": "（中）", "㊦": "（下）", "㊧": "（左）", "㊨": "（右）",
    "㈱": "（株）", "㈲": "（有）", "㈹": "（代）",
    "￢": "¬", "￤": "|", "＇": "'", "＂": '"',
}
for i in range(20):
    LIST_TEXT[chr(0x2460 + i)] = str(i + 1)  # ① to ⑳
for i, text in enumerate(ROMAN):
    LIST_TEXT[chr(0x2160 + i)] = text  # Ⅰ to Ⅹ
    LIST_TEXT[chr(0x2170 + i)] = text.lower()  # ⅰ to ⅹ


def spkanji_lines():
    """One line per character of NEC row 13 and of the NEC-selected rows that code page 932 adds
    outside JIS X 0208: its code, a TAB and its replacement."""
    lines = []
    for lead, first, last in ((0x87, 0x40, 0x9C), (0xEE, 0xEF, 0xFC)):
        for trail in range(first, last + 1):
            if trail == 0x7F:
                continue
            code = bytes([lead, trail])
            try:
                ch = decode(code)
            except UnicodeDecodeError:
                continue
            if ch in LIST_TEXT:
                lines.append(code + b"\t" + encode_text(LIST_TEXT[ch]))
            elif lead == 0x87 and jis_x0208_code(ch):
                # NEC's copies of row 2 symbols: the same character by its JIS X 0208 code.
                lines.append(code + b"\t" + jis_x0208_code(ch))
    return lines


# --- Hint.txt -------------------------------------------------------------------------------

# title, search pattern, replacement, repeat mark, sample, explanation (#13#10 breaks the line;
# \# and \\ stand for # and \).
HINTS = [
    ("電話番号のﾊｲﾌﾝを削除", "-", "", "1", "03-1234-5678",
     "電話番号からﾊｲﾌﾝをすべて取り除きます。#13#10繰り返しをｵﾌにすると最初の1つだけ取ります。"),
    ("電話番号を数字だけにする", "[^0-9]", "", "1", "TEL:03(1234)5678",
     "数字以外の文字(ﾊｲﾌﾝ、括弧、空白、TEL:など)を#13#10すべて取り除きます。"
     "#13#10全角数字は先に「英数字を半角に統一」で#13#10半角にしておきます。"),
    ("電話番号の区切りをﾊｲﾌﾝに統一", "(\\d)[ .‐－ー―](\\d)", "$1-$2", "1", "022 261 4455",
     "数字の間の空白、ﾋﾟﾘｵﾄﾞ、いろいろな横棒を#13#10半角のﾊｲﾌﾝにそろえます。"),
    ("市外局番の括弧をﾊｲﾌﾝに", "^\\((\\d+)\\)", "$1-", "0", "(045)222-7467",
     "先頭の(045)を045-にします。#13#10括弧は \\\\( と \\\\) で書きます。"),
    ("市内局番の括弧をﾊｲﾌﾝに", "(\\d)\\((\\d+)\\)(\\d)", "$1-$2-$3", "0", "070(5697)3550",
     "070(5697)3550 を 070-5697-3550 にします。"),
    ("国番号+81を0に", "^\\+81-?", "0", "0", "+81-80-2055-0392",
     "国際表記の +81 を国内の 0 に戻します。#13#10+ は特殊文字なので \\\\+ と書きます。"),
    ("電話番号のTEL:を取る", "^(TEL|Tel|tel)[:：]?", "", "0", "TEL:078-304-0841",
     "先頭の TEL: や Tel を取り除きます。"),
    ("携帯番号にﾊｲﾌﾝを入れる", "^(0[789]0)(\\d\\d\\d\\d)(\\d\\d\\d\\d)$", "$1-$2-$3", "0",
     "09062588499",
     "11桁の携帯番号を 090-6258-8499 の形にします。#13#10$1 $2 $3 は括弧で囲んだ部分です。"),
    ("先頭の0が落ちた電話番号に0を補う", "^([1-9]\\d\\d\\d\\d\\d\\d\\d\\d\\d?)$", "0$1", "0",
     "312345678",
     "表計算ｿﾌﾄで先頭の0が消えた9～10桁の#13#10番号の先頭に「0」を付け直します。"),
    ("郵便番号をNNN-NNNNに", "^(\\d\\d\\d)(\\d\\d\\d\\d)$", "$1-$2", "0", "5303971",
     "7桁の数字だけの郵便番号にﾊｲﾌﾝを入れます。"),
    ("郵便番号の区切りをﾊｲﾌﾝに", "^(\\d\\d\\d)[ ‐－ー―](\\d\\d\\d\\d)$", "$1-$2", "0", "210 8606",
     "空白や全角の横棒で区切った郵便番号を#13#10NNN-NNNN にそろえます。"),
    ("郵便番号の〒を取る", "^〒\\s*", "", "0", "〒125-9692",
     "先頭の〒と、その後の空白を取り除きます。"),
    ("前後の空白を取る", "^[ 　]+|[ 　]+$", "", "1", "  山田 太郎　",
     "先頭と末尾の空白(半角・全角)を取り除きます。#13#10| で2つのﾊﾟﾀｰﾝのどちらかに#13#10ﾏｯﾁします。"),
    ("空白の連続を1つに", "[ 　][ 　]+", " ", "1", "東京都  千代田区　 丸の内",
     "2つ以上続く空白を半角空白1つにします。"),
    ("姓と名の間の空白を取る", "[ 　]+", "", "1", "山田　太郎",
     "氏名の中の空白をすべて取り除きます。#13#10「山田 太郎」と「山田太郎」が#13#10同じになります。"),
    ("姓と名の間を全角空白1つに", "^([^ 　]+)[ 　]+", "$1　", "0", "山田 太郎",
     "最初の空白の並びを全角空白1つにそろえます。"),
    ("敬称(様・殿)を取る", "[ 　]*(様|殿)$", "", "0", "山田太郎 様",
     "末尾の 様 や 殿 を取り除きます。"),
    ("株式会社を（株）に", "株式会社", "（株）", "1", "株式会社山田商事",
     "株式会社 を （株） に略します。"),
    ("（株）・㈱を株式会社に", "（株）|\\(株\\)|㈱", "株式会社", "1", "（株）濱松楽器",
     "（株） (株) ㈱ を 株式会社 にそろえます。#13#10前株・後株の位置はそのままです。"),
    ("（有）・㈲を有限会社に", "（有）|\\(有\\)|㈲", "有限会社", "1", "ﾊﾔｼ商店㈲",
     "（有） (有) ㈲ を 有限会社 にそろえます。"),
    ("有限会社を（有）に", "有限会社", "（有）", "1", "有限会社ﾊﾔｼ商店",
     "有限会社 を （有） に略します。"),
    ("会社の種類の後の空白を詰める", "(株式会社|有限会社)[ 　]+", "$1", "1", "株式会社　光和産業",
     "株式会社 や 有限会社 の後の空白を取ります。"),
    ("都道府県を取り除く", "^(北海道|東京都|京都府|大阪府|.{2,3}県)", "", "0",
     "千葉県千葉市中央区富士見1-36-4",
     "住所の先頭の都道府県を取り除きます。#13#10都道府県のある住所とない住所を#13#10比べやすくします。"),
    ("都道府県の後にTABを入れる", "^(北海道|東京都|京都府|大阪府|.{2,3}県)", "$1\t", "0",
     "神奈川県川崎市川崎区駅前本町5-22-4",
     "都道府県の後にTABを入れます。#13#10TAB区切りで保存して開き直すと、#13#10都道府県が別のﾌｨｰﾙﾄﾞになります。"),
    ("丁目・番地・番をﾊｲﾌﾝに", "(\\d)(丁目|番地|番)(\\d)", "$1-$3", "1", "富士見1丁目36番4号",
     "数字の間の 丁目 番地 番 をﾊｲﾌﾝにします。#13#10番地 は 番 より先に書きます。"),
    ("末尾の号を取る", "(\\d)号$", "$1", "0", "富士見1-36-4号",
     "番地の末尾の 号 を取り除きます。#13#10号室 には触れません。"),
    ("地名のケをヶに", "([^ァ-ヴ])[ケヵ]([^ァ-ヴ])", "$1ヶ$2", "1", "緑ケ丘2-1",
     "カタカナに挟まれていない ケ ヵ を#13#10ヶ にそろえます(緑ケ丘→緑ヶ丘)。"),
    ("数字の間の横棒をﾊｲﾌﾝに", "(\\d)[‐－ー―](\\d)", "$1-$2", "1", "三軒茶屋4‐27‐6",
     "番地の数字の間の全角の横棒や長音記号を#13#10半角のﾊｲﾌﾝにします。"),
    ("ﾒｰﾙｱﾄﾞﾚｽの全角＠を半角に", "＠", "@", "1", "kenji_fujita23＠example.or.jp",
     "ﾒｰﾙｱﾄﾞﾚｽの全角の＠を半角にします。"),
    ("括弧とその中を取る", "\\(.*\\)", "", "0", "山田商事(ﾔﾏﾀﾞｼｮｳｼﾞ)",
     "( ) とその中を取り除きます。#13#10.* はできるだけ長くﾏｯﾁするので、#13#10括弧が2組あると間もまとめて取ります。"),
    ("髙(IBM拡張文字)を高に", "«髙»", "高", "1", "«髙»橋一郎",
     "先頭ﾊﾞｲﾄが FA～FC のIBM拡張文字は#13#10異体字変換ﾃｰﾌﾞﾙにも特殊漢字ﾘｽﾄにも#13#10"
     "書けないので、ﾊﾟﾀｰﾝ変換で置き換えます。"),
    ("﨑(IBM拡張文字)を崎に", "«﨑»", "崎", "1", "山«﨑»惠美",
     "IBM拡張文字の 﨑 を 崎 にします。"),
]


def hint_lines():
    return [b",".join(comma_item(item) for item in hint) for hint in HINTS]


# --- Default.def ----------------------------------------------------------------------------

# ProcKind, CnvKind, Flags, Fields, Param1, Param2, Comment. The fields are those of sample.csv:
# 1 ID, 2 氏名, 3 フリガナ, 4 郵便番号, 5 住所, 6 電話, 7 メール, 8 会社.
DEFAULT_STEPS = [
    (3, 0, 0, "All", "SpKanji.txt", "", "環境依存文字を置き換え"),
    (1, 1, 0, "All", "", "", "記号を半角に統一"),
    (1, 7, 0, "All", "", "", "カタカナを全角に統一"),
    (2, 0, 0, "2,5,8", "", "", "異体字を標準字体に"),
    (4, 0, 2, "2,5,8", "«髙»", "高", "IBM拡張文字の髙を高に"),
    (4, 0, 2, "2,5,8", "«﨑»", "崎", "IBM拡張文字の﨑を崎に"),
    (1, 9, 0, "3", "", "", "ﾌﾘｶﾞﾅをカタカナに"),
    (4, 0, 2, "2,3", "\\s", "", "氏名とﾌﾘｶﾞﾅの空白を取る"),
    (1, 3, 0, "7", "", "", "ﾒｰﾙｱﾄﾞﾚｽを小文字に"),
    (4, 0, 2, "4", "[^0-9]", "", "郵便番号を数字だけに"),
    (4, 0, 0, "4", "^(\\d\\d\\d)(\\d\\d\\d\\d)$", "$1-$2", "郵便番号をNNN-NNNNに"),
    (4, 0, 2, "6", "[^0-9+]", "", "電話番号を数字だけに"),
    (4, 0, 0, "6", "^\\+81", "0", "国番号+81を0に"),
    (4, 0, 2, "5", "(\\d)[‐－ー―](\\d)", "$1-$2", "数字の間の横棒をﾊｲﾌﾝに"),
    (4, 0, 2, "5", "(\\d)(丁目|番地|番)(\\d)", "$1-$3", "丁目・番地をﾊｲﾌﾝに"),
    (4, 0, 0, "5", "(\\d)号$", "$1", "末尾の号を取る"),
    (4, 0, 2, "5", "(\\d)号([^0-9室])", "$1 $2", "番地の後の号を取る"),
    (4, 0, 2, "5,8", "  +", " ", "空白の連続を1つに"),
    (4, 0, 2, "5", "\\s+([,、])", "$1", "読点の前の空白を取る"),
    (4, 0, 2, "All", "^ +| +$", "", "前後の空白を取る"),
    (4, 0, 2, "8", "\\(株\\)", "株式会社", "(株)を株式会社に"),
    (4, 0, 2, "8", "\\(有\\)", "有限会社", "(有)を有限会社に"),
    (4, 0, 2, "8", "(株式会社|有限会社)\\s+", "$1", "会社の種類の後の空白を詰める"),
    (4, 0, 2, "8", "\\s+(株式会社|有限会社)", "$1", "会社の種類の前の空白を詰める"),
]


def default_def_lines():
    lines = []
    for step in DEFAULT_STEPS:
        values = [str(v).encode("ascii") for v in step[:3]] + [comma_item(v) for v in step[3:]]
        lines.append(b",".join(values))
    return lines


# --- main -----------------------------------------------------------------------------------


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--kanjidic", default="/usr/share/edict/kanjidic",
                        help="KANJIDIC in EUC-JP (Debian package kanjidic)")
    parser.add_argument("--out", default=os.path.dirname(here), help="folder to write into")
    args = parser.parse_args()
    if not os.path.isfile(args.kanjidic):
        sys.exit("%s not found: install the Debian package kanjidic or give --kanjidic"
                 % args.kanjidic)
    write_lines(os.path.join(args.out, "Itaiji.txt"), itaiji_lines(args.kanjidic))
    write_lines(os.path.join(args.out, "SpKanji.txt"), spkanji_lines())
    write_lines(os.path.join(args.out, "Hint.txt"), hint_lines())
    write_lines(os.path.join(args.out, "Default.def"), default_def_lines())


if __name__ == "__main__":
    main()
