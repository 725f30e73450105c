// Reading and writing definition files: one comma-rules line of seven values per step.
#pragma once

#include "processing/proc_def.h"

#include <string>
#include <string_view>

namespace quillon {

/// What reading a definition gave: the steps read before any failure, and the failure.
struct DefinitionRead {
    ProcDefinition steps; ///< the steps of the lines before the first bad one, in file order
    int error = 0;        ///< 0, -6 (cannot be opened or read), -14 (a malformed line) or -22
                          ///< (the file cannot be held in memory)
    std::string argument; ///< for the message of `error`: the file name, followed for -6 by the
                          ///< system's reason (PathWithReasonInParentheses); empty when error is 0
    int line = 0;         ///< for -14, the number (from 1) of the malformed line
};

/// Reads one definition line into `step`; false when one of the first three values is empty
/// or not a whole number, or the kind (its low 8 bits) is not one of StepKinds().
bool ParseDefinitionLine(std::string_view line, TProcDef& step);

/// The definition line of `step`, without its line end.
std::string DefinitionLine(const TProcDef& step);

/// Reads the definition held in `bytes` (lines end at CR, an LF after it belongs to the line
/// end, a 0x1A byte ends the input; bytes without any CR whose lines end at LF, as this
/// platform's editors write them, are read line by line at LF); stops at the first malformed
/// line with -14, `name` as the argument and the line's number.
DefinitionRead ParseDefinition(std::string_view bytes, const std::string& name);

/// Reads the definition file at `path`; a file that cannot be opened or read, or that is not a
/// regular file (a folder, a device, a pipe), gives -6 with the path and the reason (keeping the
/// steps of the lines read before a read failure), a malformed line -14, a file too large to
/// hold -22. Never throws for bad bytes.
DefinitionRead ReadDefinitionFile(const std::string& path);

/// The bytes of the definition file of `steps`: one line per step, each ending with CR LF.
std::string DefinitionBytes(const ProcDefinition& steps);

/// Writes `steps` to `path`, replacing the file in one step (ReplaceFile); false when writing
/// failed, errno telling why (the old file is untouched then). Throws IoError when the file
/// cannot be created.
bool SaveDefinitionFile(const std::string& path, const ProcDefinition& steps);

} // namespace quillon
