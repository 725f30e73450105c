// Reading delimited files into a record table and writing a table back, on files and buffers.
#pragma once

#include "core/csv_list.h"
#include "core/file_replace.h"
#include "core/line_reader.h"
#include "core/whole_file.h"

#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace quillon {

/// The line end of a data file: how its lines split when read and what ends each line written.
/// CrLf and Cr read by the line rule of the data files (a line ends at CR, an LF right after it
/// belongs to the line end); Lf splits at LF and keeps a CR as data. CrLf is what the program has
/// always written.
enum class Newline { CrLf, Cr, Lf };

/// The line end that `bytes` use: by the first CR (CrLf when an LF follows it, else Cr), Lf when
/// there is no CR but an LF, and CrLf when there is neither.
Newline DetectNewline(std::string_view bytes) noexcept;

/// Called once the table is complete (also after a read that failed part-way, never after a
/// failed open or a read that ran out of memory), so the window can rebuild its columns and item
/// count.
using TableReadyCallback = std::function<void(const TCsvList&)>;

/// Replaces `table` by the records of the file at `path`, split by `openOption`. After OpenFailed
/// the table is empty and the view must not be rebuilt; after ReadFailed it holds the records read
/// so far; after OutOfMemory (a record beyond 4 GiB, or no memory) it is empty again, so the
/// memory is free for the message. On a failure errno tells why. A folder cannot be opened; a
/// pipe or a device is read as it comes. Never throws for bad bytes: any content is a table.
ReadStatus ReadTableFile(const std::string& path, int openOption, TCsvList& table,
                         const TableReadyCallback& ready = {}, Newline newline = Newline::CrLf);

/// True when the file at `path` was opened and read to its end into `table` (see ReadTableFile).
bool ReadFile(const std::string& path, int openOption, TCsvList& table,
              const TableReadyCallback& ready = {});

/// Replaces `table` by the records of `bytes`, split by `openOption`; false only when a record
/// could not be held (beyond 4 GiB, or out of memory), and the table is empty then.
bool ReadBuffer(std::string_view bytes, int openOption, TCsvList& table,
                const TableReadyCallback& ready = {}, Newline newline = Newline::CrLf);

/// Reads the file descriptor `fd` to its end into `table` (see ReadTableFile); never OpenFailed.
ReadStatus ReadDescriptor(int fd, int openOption, TCsvList& table,
                          const TableReadyCallback& ready = {}, Newline newline = Newline::CrLf);

/// Writes `table` to `path` by `openOption`, replacing the file in one step (ReplaceFile): the
/// old file stays whole whatever fails. Returns false when writing failed, errno telling why.
/// Throws IoError when the file cannot be created (the folder or the file is not writable),
/// std::bad_alloc when the buffer of a write cannot be had. Each line ends with `newline`'s
/// bytes.
bool SaveToFile(const std::string& path, int openOption, const TCsvList& table,
                Newline newline = Newline::CrLf);

/// The bytes SaveToFile would write for `table` by `openOption`.
std::string SaveToBuffer(const TCsvList& table, int openOption, Newline newline = Newline::CrLf);

/// Writes the bytes SaveToFile would write to the open descriptor `fd`; false when a write failed.
bool SaveToDescriptor(int fd, int openOption, const TCsvList& table,
                      Newline newline = Newline::CrLf);

} // namespace quillon
