// quillon-batch's options, declared once as a table that gives the parsing, the --help text and
// the manual page's synopsis and option list.
#pragma once

#include "processing/batch.h"

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quillon {

/// What the command line asks for.
struct Options {
    std::string definition;
    int openOption = 0; ///< separator code (comma unless --sep) and header flag
    int repeatLimit = 256;
    int jobs = 0; ///< 0: every usable processor
    std::size_t chunkBytes = std::size_t{1} << 20;
    std::optional<std::string> output;
    std::vector<std::string> files;
    FileOptions fileOptions;
    bool help = false;
    bool version = false;
    bool manualSections = false; ///< print the manual page's sections that the table gives
    bool progress = false;       ///< the progress line also when standard error is no terminal
    bool describe = false;
    bool countColumns = false;
    bool wireIn = false;
    bool wireOut = false;
    std::size_t leastColumns = 0;
    std::optional<std::pair<std::size_t, std::size_t>> steps; ///< [first, last)
    std::optional<std::size_t> keysOf;
    std::vector<std::size_t> candidates; ///< 0-based fields of --candidates; empty: none asked
    std::string method = "fingerprint";  ///< --method
    double threshold = 0.8;              ///< --threshold, 0 to 1

    /// True when an option of the cluster driver's is given.
    bool forDriver() const {
        return countColumns || wireIn || wireOut || leastColumns > 0 || steps || keysOf;
    }
};

/// Where an option is shown.
enum class OptionGroup {
    Required,   ///< the synopsis without brackets, --help and the manual page's options
    Main,       ///< the synopsis, --help and the manual page's options
    Standalone, ///< --help and the manual page's options, not the synopsis
    Driver,     ///< --help and the manual page, under the cluster driver's heading
    Hidden,     ///< nowhere: for the tests
};

/// One option: its name, what its value is called (empty for an option without one), where it is
/// shown, its line in --help and its paragraph in the manual page, and what it sets.
struct OptionEntry {
    std::string_view name;     ///< with its dashes
    std::string_view value;    ///< the value's name in --help and the manual page
    std::string_view synopsis; ///< the value as the synopsis shows it (its choices); empty: value
    OptionGroup group;
    std::string_view help;   ///< --help's text, lines broken with '\n'
    std::string_view manual; ///< the manual page's paragraph, in its own markup
    /// Sets the option in `options` from `value` (empty without one); returns the usage problem,
    /// or an empty text.
    std::string (*set)(Options& options, std::string_view value);
};

/// Every option, in the order --help and the manual page show them.
std::span<const OptionEntry> OptionTable();

/// The text of --help.
std::string UsageText();

/// The manual page's SYNOPSIS section and its OPTIONS section, as the table gives them (each
/// from its ".SH" line up to the next section).
std::string ManualSynopsis();
std::string ManualOptions();

/// Parses `arguments` (without the program's name) into `options`; returns the usage problem, or
/// an empty text.
std::string ParseArguments(const std::vector<std::string_view>& arguments, Options& options);

} // namespace quillon
