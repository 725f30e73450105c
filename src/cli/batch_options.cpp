/*
 * Turns the names and values of the file options into fields of a FileOptions. A caller asks
 * IsFileValueOption whether a name takes a value, gives such a name with its value to
 * SetFileOption, and tries other names with SetFileFlag. A refused value leaves the options as
 * they were, since a field is assigned only once its value is recognised.
 */
#include "cli/batch_options.h"

#include <optional>

namespace quillon {

namespace {

// "auto" counts only when `reading`; for output it falls through to nothing, like an unknown name.
std::optional<TextEncoding> encodingNamed(std::string_view name, bool reading) {
    if (name == "auto" && reading)
        return TextEncoding::Auto;
    if (name == "cp932")
        return TextEncoding::Cp932;
    if (name == "utf-8")
        return TextEncoding::Utf8;
    if (name == "utf-8-bom")
        return TextEncoding::Utf8Bom;
    return std::nullopt;
}

} // namespace

bool IsFileValueOption(std::string_view name) {
    return name == "--encoding" || name == "--output-encoding" || name == "--newline" ||
           name == "--backup";
}

std::string SetFileOption(std::string_view name, std::string_view value, FileOptions& options) {
    if (name == "--encoding") {
        const auto encoding = encodingNamed(value, true);
        if (!encoding)
            return "--encoding must be auto, cp932, utf-8 or utf-8-bom";
        options.input.encoding = *encoding;
    } else if (name == "--output-encoding") {
        const auto encoding = encodingNamed(value, false);
        if (!encoding)
            return "--output-encoding must be cp932, utf-8 or utf-8-bom";
        options.outputEncoding = *encoding;
    } else if (name == "--newline") {
        if (value == "auto")
            options.input.newline = std::nullopt;
        else if (value == "crlf")
            options.input.newline = Newline::CrLf;
        else if (value == "lf")
            options.input.newline = Newline::Lf;
        else
            return "--newline must be auto, crlf or lf";
    } else if (name == "--backup") {
        if (value.empty() || value.find('/') != std::string_view::npos)
            return "--backup needs a suffix without '/'";
        options.backupSuffix = std::string(value);
    }
    // A name that is none of the four also ends here, with nothing set and no problem reported, so
    // IsFileValueOption has to accept it first.
    return {};
}

bool SetFileFlag(std::string_view name, FileOptions& options) {
    if (name == "--check")
        options.check = true;
    else if (name == "--replace-lacking")
        options.lacking = Lacking::Geta;
    else
        return false;
    return true;
}

} // namespace quillon
