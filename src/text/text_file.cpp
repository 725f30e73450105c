#include "text/text_file.h"

#include "core/csv_list.h"
#include "core/line_reader.h"
#include "core/messages.h"
#include "core/sjis.h"
#include "core/whole_file.h"

#include <cstdio>
#include <optional>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace quillon {

namespace {

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";
constexpr std::size_t kProblemsShown = 5;

bool isUtf8(TextEncoding encoding) {
    return encoding == TextEncoding::Utf8 || encoding == TextEncoding::Utf8Bom;
}

// Where a field is, for a message: the header line, or the record and field number from 1.
std::string placeOf(std::size_t record, std::size_t field, bool header) {
    std::string place = header ? std::string("見出し") : "ﾚｺｰﾄﾞ " + std::to_string(record);
    return place + " ﾌｨｰﾙﾄﾞ " + std::to_string(field + 1);
}

std::string hexBytes(std::string_view bytes) {
    std::string text;
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        char hex[6];
        std::snprintf(hex, sizeof hex, "%s0x%02X", text.empty() ? "" : " ", b);
        text += hex;
    }
    return text;
}

// Collects the first few problems of a save and counts the rest.
class ProblemList {
public:
    void add(std::string what, std::string place) {
        if (m_count++ < kProblemsShown)
            m_text += (m_text.empty() ? "" : ", ") + what + " (" + place + ")";
    }
    EncodingProblem result(int code) const {
        if (m_count == 0)
            return {};
        std::string text = m_text;
        if (m_count > kProblemsShown)
            text += " ほか " + std::to_string(m_count - kProblemsShown) + " 箇所";
        return {code, text};
    }

private:
    std::size_t m_count = 0;
    std::string m_text;
};

// Notes every user-defined code of `field` that the reader of `format` did not hand out: a
// character changed on its way through the steps, which no save could write back as it was.
void checkUserCodes(std::string_view field, const TextFormat& format, const std::string& place,
                    ProblemList& problems) {
    for (std::size_t from = 0; from < field.size();) {
        const std::size_t at = FindStrayUserCode(field.substr(from), format.foreign);
        if (at == std::string_view::npos)
            return;
        problems.add("外字 " + hexBytes(field.substr(from + at, 2)), place);
        from += at + 2;
    }
}

// Notes every character of `field` that `format`'s encoding cannot hold.
void checkField(std::string_view field, const TextFormat& format, const std::string& place,
                ProblemList& problems) {
    checkUserCodes(field, format, place, problems);
    std::size_t from = 0;
    while (from < field.size()) {
        const std::string_view rest = field.substr(from);
        if (isUtf8(format.encoding)) {
            const std::size_t at = FindUndecodable(rest);
            if (at == std::string_view::npos)
                return;
            const bool pair = sjis::isLeadByte(static_cast<unsigned char>(rest[at])) &&
                              at + 1 < rest.size() &&
                              sjis::isTrailByte(static_cast<unsigned char>(rest[at + 1]));
            const std::size_t length = pair ? 2 : 1;
            problems.add(hexBytes(rest.substr(at, length)), place);
            from += at + length;
        } else {
            const std::size_t at = FindForeign(rest, format.foreign);
            if (at == std::string_view::npos)
                return;
            const auto code =
                static_cast<std::uint16_t>(static_cast<unsigned char>(rest[at]) * 256u +
                                           static_cast<unsigned char>(rest[at + 1]));
            problems.add("「" + Utf8Of(format.foreign.charOf(code)) + "」", place);
            from += at + 2;
        }
    }
}

} // namespace

TextRead ReadTextBytes(std::string_view bytes, int openOption, const ReadChoice& choice,
                       TCsvList& table, const TableReadyCallback& ready) {
    TextRead result;
    table.clear();
    // 0x1A can be no part of a UTF-8 sequence or of a double-byte character, so the input may be
    // cut there before it is decoded.
    result.stoppedAtEofByte = StopsBeforeEnd(bytes);
    bytes = bytes.substr(0, InputEnd(bytes, 0, LineEnds::Input));

    TextEncoding encoding =
        choice.encoding == TextEncoding::Auto ? DetectEncoding(bytes) : choice.encoding;
    std::string converted;
    if (isUtf8(encoding)) {
        encoding = bytes.starts_with(kUtf8Bom) ? TextEncoding::Utf8Bom : TextEncoding::Utf8;
        result.problem = Utf8ToCp932(bytes, converted, result.format.foreign);
        if (result.problem) {
            result.status = ReadStatus::ReadFailed;
            return result;
        }
        bytes = converted;
    }
    result.format.encoding = encoding;
    result.format.newline = choice.newline ? *choice.newline : DetectNewline(bytes);
    if (!ReadBuffer(bytes, openOption, table, ready, result.format.newline))
        result.status = ReadStatus::OutOfMemory; // the records could not be held
    return result;
}

namespace {

// What a pass over a file tells before it is read: its encoding and line ends as ReadTextBytes
// would detect them, and whether an 0x1A byte ends the input before the file's end.
struct FileFacts {
    TextEncoding encoding = TextEncoding::Cp932;
    Newline newline = Newline::CrLf;
    bool stopsAtEofByte = false;
};

// Reads the file at `path` once, in pieces, without holding it; nothing when it cannot be read.
std::optional<FileFacts> scanFile(const std::string& path) {
    const int fd = OpenForReading(path);
    if (fd < 0)
        return std::nullopt;
    EncodingDetector detector;
    FileFacts facts;
    bool sawCr = false;
    bool sawLf = false;
    LineReader reader(fd, LineEnds::Input, 1 << 16);
    // A CR LF pair is never split between pieces, so the first CR's piece tells its line end.
    for (std::string_view piece; reader.nextPiece(piece);) {
        if (!sawCr) {
            if (const std::size_t cr = piece.find('\r'); cr != std::string_view::npos) {
                sawCr = true;
                facts.newline = DetectNewline(piece.substr(cr));
            }
        }
        sawLf = sawLf || piece.find('\n') != std::string_view::npos;
        detector.feed(piece);
    }
    ::close(fd);
    if (reader.failed())
        return std::nullopt;
    if (!sawCr)
        facts.newline = sawLf ? Newline::Lf : Newline::CrLf;
    facts.stopsAtEofByte = reader.stoppedAtEofByte();
    facts.encoding = detector.result();
    return facts;
}

} // namespace

TextRead ReadTextFile(const std::string& path, int openOption, const ReadChoice& choice,
                      TCsvList& table, const TableReadyCallback& ready) {
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
        table.clear();
        return {ReadStatus::OpenFailed, {}, false, {}};
    }
    // A code page 932 file is read as it streams, as it always was: holding the whole file
    // first would nearly double the peak of opening a large one. Only a file that must be
    // decoded is held whole.
    if (S_ISREG(st.st_mode) && choice.encoding != TextEncoding::Utf8 &&
        choice.encoding != TextEncoding::Utf8Bom) {
        if (const std::optional<FileFacts> facts = scanFile(path);
            facts &&
            !isUtf8(choice.encoding == TextEncoding::Auto ? facts->encoding : choice.encoding)) {
            TextRead result;
            result.format.encoding = TextEncoding::Cp932;
            result.format.newline = choice.newline ? *choice.newline : facts->newline;
            result.stoppedAtEofByte = facts->stopsAtEofByte;
            result.status = ReadTableFile(path, openOption, table, ready, result.format.newline);
            return result;
        }
    }
    std::string bytes;
    const ReadStatus status = ReadWholeFile(path, bytes);
    if (status == ReadStatus::OpenFailed || status == ReadStatus::OutOfMemory) {
        table.clear();
        return {status, {}, false, {}};
    }
    if (status == ReadStatus::ReadFailed) {
        // Keep the whole lines read before the failure, as the plain reader does; a cut UTF-8
        // file is not decoded at all.
        TextRead result;
        table.clear();
        if (choice.encoding == TextEncoding::Cp932)
            ReadBuffer(EndedLines(bytes, LineEnds::Input), openOption, table, ready);
        result.status = ReadStatus::ReadFailed;
        return result;
    }
    TextRead result = ReadTextBytes(bytes, openOption, choice, table, ready);
    if (result.problem)
        result.problem.argument = path + ": " + result.problem.argument;
    return result;
}

TextRead ReadTextDescriptor(int fd, int openOption, const ReadChoice& choice, TCsvList& table) {
    std::string bytes;
    char buffer[1 << 16];
    for (;;) {
        const ssize_t got = ReadSome(fd, buffer, sizeof buffer);
        if (got < 0) {
            table.clear();
            return {ReadStatus::ReadFailed, {}, false, {}};
        }
        if (got == 0)
            break;
        bytes.append(buffer, static_cast<std::size_t>(got));
    }
    return ReadTextBytes(bytes, openOption, choice, table);
}

EncodingProblem CheckEncodable(const TCsvList& table, int openOption, const TextFormat& format) {
    if (!isUtf8(format.encoding) && format.foreign.empty() && !format.foreign.fromReader())
        return {};
    ProblemList problems;
    if (HasHeader(openOption)) {
        const auto& names = table.columnNames();
        for (std::size_t i = 0; i < names.size(); ++i)
            checkField(names[i], format, placeOf(0, i, true), problems);
    }
    const auto& records = table.records();
    for (std::size_t r = 0; r < records.size(); ++r)
        for (std::size_t f = 0; f < records[r].fieldCount(); ++f)
            checkField(records[r].field(f), format, placeOf(r + 1, f, false), problems);
    return problems.result(isUtf8(format.encoding) ? kErrSaveUtf8 : kErrSaveCp932);
}

std::string EncodeTextTable(const TCsvList& table, int openOption, const TextFormat& format,
                            Lacking lacking) {
    std::string bytes = SaveToBuffer(table, openOption, format.newline);
    if (lacking == Lacking::Geta)
        ReplaceStrayUserCodes(bytes, format.foreign);
    if (!isUtf8(format.encoding)) {
        if (lacking == Lacking::Geta)
            ReplaceForeign(bytes, format.foreign);
        return bytes;
    }
    if (lacking == Lacking::Geta)
        ReplaceUndecodable(bytes);
    std::string out;
    if (format.encoding == TextEncoding::Utf8Bom)
        out.assign(kUtf8Bom);
    Cp932ToUtf8(bytes, format.foreign, out);
    return out;
}

bool SaveTextDescriptor(int fd, int openOption, const TCsvList& table, const TextFormat& format,
                        Lacking lacking) {
    if (format.encoding == TextEncoding::Cp932 && format.foreign.empty() &&
        (lacking == Lacking::Refuse || !format.foreign.fromReader()))
        return SaveToDescriptor(fd, openOption, table, format.newline);
    const std::string bytes = EncodeTextTable(table, openOption, format, lacking);
    return WriteAll(fd, bytes.data(), bytes.size());
}

bool SaveTextFile(const std::string& path, int openOption, const TCsvList& table,
                  const TextFormat& format, Lacking lacking) {
    if (format.encoding == TextEncoding::Cp932 && format.foreign.empty() &&
        (lacking == Lacking::Refuse || !format.foreign.fromReader()))
        return SaveToFile(path, openOption, table, format.newline);
    const std::string bytes = EncodeTextTable(table, openOption, format, lacking);
    return ReplaceFile(path, [&](int fd) { return WriteAll(fd, bytes.data(), bytes.size()); });
}

} // namespace quillon
