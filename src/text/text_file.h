// Reading and writing data files in their own encoding and line ends: the layer around the
// reader and writer of csv_io.h, which only ever see code page 932 bytes.
#pragma once

#include "core/csv_io.h"
#include "text/text_encoding.h"

#include <optional>
#include <string>
#include <string_view>

namespace quillon {

/// How an open document's file is written back: what it was read as, unless the save says
/// otherwise, with the characters code page 932 lacks that its records carry.
struct TextFormat {
    TextEncoding encoding = TextEncoding::Cp932; ///< never Auto
    Newline newline = Newline::CrLf;
    ForeignChars foreign;
};

/// How to read a file: its encoding (Auto detects it) and line ends (none: detect them).
struct ReadChoice {
    TextEncoding encoding = TextEncoding::Cp932;
    std::optional<Newline> newline = Newline::CrLf;
};

/// How reading a text file ended.
struct TextRead {
    ReadStatus status = ReadStatus::Ok;
    /// Set when the file was refused (not UTF-8, too many characters the code page lacks); the
    /// table is empty then and status is ReadFailed.
    EncodingProblem problem;
    bool stoppedAtEofByte = false; ///< an 0x1A byte that other bytes follow ended the reading
    TextFormat format;             ///< what the file was read as
};

/// Replaces `table` by the records of `bytes` as `choice` reads them (see ReadBuffer).
TextRead ReadTextBytes(std::string_view bytes, int openOption, const ReadChoice& choice,
                       TCsvList& table, const TableReadyCallback& ready = {});

/// Replaces `table` by the records of the file at `path` (see ReadTableFile and ReadTextBytes).
TextRead ReadTextFile(const std::string& path, int openOption, const ReadChoice& choice,
                      TCsvList& table, const TableReadyCallback& ready = {});

/// Reads the descriptor `fd` to its end (see ReadTextBytes); ReadFailed when a read failed.
TextRead ReadTextDescriptor(int fd, int openOption, const ReadChoice& choice, TCsvList& table);

/// What to do with characters the target encoding cannot hold.
enum class Lacking {
    Refuse, ///< nothing is written: CheckEncodable names them
    Geta,   ///< each is written as "〓", by the user's explicit choice
};

/// Why `table`, written by `openOption` in `format`, would lose characters: for a code page 932
/// save the first few characters of `format.foreign`, for a UTF-8 save the first few undefined
/// codes, and for a file read from UTF-8 every user-defined code its reader did not hand out
/// (a character damaged on the way), each with its record and field (the header line is
/// record 0). No problem otherwise.
EncodingProblem CheckEncodable(const TCsvList& table, int openOption, const TextFormat& format);

/// The bytes of `table` written by `openOption` in `format`'s encoding and line ends, lacking
/// characters as `lacking` says (Refuse leaves them as their code page 932 bytes, so call
/// CheckEncodable first).
std::string EncodeTextTable(const TCsvList& table, int openOption, const TextFormat& format,
                            Lacking lacking = Lacking::Refuse);

/// Writes `table` to `path` as EncodeTextTable gives it, replacing the file in one step (see
/// SaveToFile): false when writing failed, the old file untouched. Throws IoError as SaveToFile.
/// A code page 932 file with CR LF line ends is written by the plain writer, byte for byte.
bool SaveTextFile(const std::string& path, int openOption, const TCsvList& table,
                  const TextFormat& format, Lacking lacking = Lacking::Refuse);

/// Writes what SaveTextFile would write to the open descriptor `fd`; false when a write failed.
bool SaveTextDescriptor(int fd, int openOption, const TCsvList& table, const TextFormat& format,
                        Lacking lacking = Lacking::Refuse);

} // namespace quillon
