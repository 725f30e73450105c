/*
 * Parses the command line from one table of options and builds the help and manual texts from the
 * same table, so that an option's syntax, texts and effect stay together in one entry.
 * ParseArguments looks up each option, fetches its value where the entry names one and calls the
 * entry's setter on the shared Options; checkTogether then judges the combination. Setters and
 * checks return an empty text for success or the usage problem, which reaches the caller
 * unchanged. UsageText, ManualSynopsis and ManualOptions walk the table in its order and pick
 * entries by their group.
 */
#include "cli/options.h"

#include "core/csv_io.h"
#include "core/csv_list.h"
#include "core/int_parse.h"

#include <algorithm>
#include <array>
#include <cstdlib>

namespace quillon {

namespace {

// Columns of --help: the option and its value, then its text from this column on.
constexpr std::size_t kHelpColumn = 21;
// Limits only the synopsis lines that wrapped fills. The help texts in the table carry their own
// line breaks, so a longer text there has to be broken by hand.
constexpr std::size_t kHelpWidth = 92;

// `reading` tells an input encoding from an output one. "auto" is settled from the bytes of a file
// that exists, so it is refused for output: encodingNamed("auto", false) gives nothing.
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

// A whole number of at least `least`, or nothing.
std::optional<std::size_t> countOf(std::string_view text, std::int32_t least) {
    // The signed value is compared before the cast, because a negative number cast to size_t would
    // become a huge count. With `least` 1, "0" gives nothing; the largest count is 2147483647.
    const std::optional<std::int32_t> value = ParseInt32(text);
    if (!value || *value < least)
        return std::nullopt;
    return static_cast<std::size_t>(*value);
}

std::string setSeparator(Options& options, std::string_view value) {
    // The separator part is replaced as a whole, while the header and standard-form flags are
    // carried over. So --sep may stand before or after --header and --csv, and a second --sep
    // overrides the first.
    const int header = options.openOption & (kHeaderFlag | kStandardCsvFlag);
    if (value == "comma")
        options.openOption = header | kSeparatorComma;
    else if (value == "tab")
        options.openOption = header | kSeparatorTab;
    else if (value == "line")
        options.openOption = header | kSeparatorLine;
    else
        return "--sep must be comma, tab or line";
    return {};
}

std::string setCsvForm(Options& options, std::string_view value) {
    // Only this one flag is set or cleared; the separator and the header flag in the same number
    // stay as they are.
    if (value == "standard")
        options.openOption |= kStandardCsvFlag;
    else if (value == "blank-separated")
        options.openOption &= ~kStandardCsvFlag;
    else
        return "--csv must be standard or blank-separated";
    return {};
}

std::string setNewline(Options& options, std::string_view value) {
    // No value stands for auto, which leaves the line end to be found in each file. Assigning it,
    // rather than doing nothing, lets a later --newline auto undo an earlier lf.
    if (value == "auto")
        options.fileOptions.input.newline = std::nullopt;
    else if (value == "crlf")
        options.fileOptions.input.newline = Newline::CrLf;
    else if (value == "lf")
        options.fileOptions.input.newline = Newline::Lf;
    else
        return "--newline must be auto, crlf or lf";
    return {};
}

std::string setSteps(Options& options, std::string_view value) {
    // Without a colon the whole text is read as A and B stays empty, so "4" is refused below.
    // "2:5" gives 2 and 5, which are the steps 2, 3 and 4.
    const auto colon = value.find(':');
    const auto from = countOf(value.substr(0, colon), 0);
    const auto to =
        colon == std::string_view::npos ? std::nullopt : countOf(value.substr(colon + 1), 0);
    // A equal to B is allowed and names no step at all, as in "3:3".
    if (!from || !to || *to < *from)
        return "--steps needs A:B with A <= B";
    // The definition has not been read yet, so the bounds are not compared with its number of
    // steps; batchRequest later cuts both down to it.
    options.steps = std::make_pair(*from, *to);
    return {};
}

// An entry holds the name, the name of the value, the value's form in the synopsis, the group, the
// --help text, the manual text in roff markup and the setter. An empty value name means that the
// option takes none. The order of the entries is their order in the texts, and the group decides
// which texts show them. A new option needs its entry here and, when it depends on others, a test
// in checkTogether.
constexpr std::array kOptions = std::to_array<OptionEntry>({
    {"--def", "DEFINITION", "", OptionGroup::Required, "the definition file (.def)",
     "The definition file (.def) whose steps are run.",
     [](Options& o, std::string_view v) -> std::string {
         o.definition = std::string(v);
         return {};
     }},
    {"--sep", "SEPARATOR", "comma|tab|line", OptionGroup::Main,
     "comma (the default), tab, or line (one field per line)",
     "How fields are separated:\n.B comma\n(the default),\n.BR tab ,\nor\n.B line\n"
     "(one field per line).",
     &setSeparator},
    {"--header", "", "", OptionGroup::Main, "the first line names the columns",
     "The first line names the columns and is no record.",
     [](Options& o, std::string_view) -> std::string {
         // The flag is added to the number that also holds the separator, so a plain assignment
         // here would lose an earlier --sep or --csv.
         o.openOption |= kHeaderFlag;
         return {};
     }},
    {"--csv", "FORM", "standard|blank-separated", OptionGroup::Main,
     "how commas are read: blank-separated (the default: a blank outside\nquotes also ends a "
     "field) or standard (only commas separate, blanks are\ndata, a quoted field may hold line "
     "ends)",
     "How comma-separated files are read and written:\n.B blank-separated\n(the default: a blank "
     "outside quotes also ends a field, and fields holding blanks are written\nquoted) or\n"
     ".B standard\n(only commas separate, blanks are data, a quoted field may hold commas, "
     "doubled quotes and\nline ends; a field is written quoted when it holds a comma, a quote, "
     "CR or LF).",
     &setCsvForm},
    {"--repeat", "N", "", OptionGroup::Main,
     "most passes of a repeated pattern replacement (default 256)",
     "The most passes of a repeated pattern replacement (default 256).",
     [](Options& o, std::string_view v) -> std::string {
         // Any 32-bit whole number is stored, zero and negative ones included; only other text is
         // refused.
         const std::optional<std::int32_t> limit = ParseInt32(v);
         if (!limit)
             return "--repeat needs a whole number";
         o.repeatLimit = *limit;
         return {};
     }},
    {"--encoding", "ENC", "auto|cp932|utf-8|utf-8-bom", OptionGroup::Main,
     "how FILE is encoded: cp932 (the default), utf-8, utf-8-bom, or auto\n"
     "(UTF-8 when valid UTF-8 with bytes above 0x7F or a byte order mark)",
     "How each\n.I FILE\nis encoded:\n.B cp932\n(the default),\n.BR utf-8 ,\n.B utf-8-bom\n"
     "(a byte order mark, when there, is kept either way), or\n.BR auto :\n"
     "UTF-8 when the file starts with a byte order mark, or is valid UTF-8 and has a byte above "
     "0x7F;\ncode page 932 otherwise, with a line on standard error naming the line of the first "
     "byte\nthat is not UTF-8 when the file has bytes above 0x7F.",
     [](Options& o, std::string_view v) -> std::string {
         const auto encoding = encodingNamed(v, true);
         if (!encoding)
             return "--encoding must be auto, cp932, utf-8 or utf-8-bom";
         o.fileOptions.input.encoding = *encoding;
         return {};
     }},
    {"--newline", "NL", "auto|crlf|lf", OptionGroup::Main,
     "crlf (the default: a line ends at CR, written as CR LF), lf, or auto\n"
     "(each file is written back with the line ends it came with)",
     "How lines end:\n.B crlf\n(the default: a line ends at CR, an LF right after it belongs to "
     "the line end, and lines are\nwritten with CR LF),\n.B lf\n(a line ends at LF, lines are "
     "written with LF), or\n.B auto\n(CR LF, CR or LF, from the first line end of each file, "
     "which is written back with the same).",
     &setNewline},
    {"--output-encoding", "ENC", "cp932|utf-8|utf-8-bom", OptionGroup::Main,
     "write cp932, utf-8 or utf-8-bom instead of the input's encoding",
     "Write\n.BR cp932 ,\n.B utf-8\nor\n.B utf-8-bom\ninstead of each file's own encoding.",
     [](Options& o, std::string_view v) -> std::string {
         // Passing false refuses auto, since the encoding to write must be a definite one.
         const auto encoding = encodingNamed(v, false);
         if (!encoding)
             return "--output-encoding must be cp932, utf-8 or utf-8-bom";
         o.fileOptions.outputEncoding = *encoding;
         return {};
     }},
    {"--replace-lacking", "", "", OptionGroup::Main,
     "write characters the output encoding lacks as \"〓\" instead of\nrefusing the file",
     "Write each character that the output encoding cannot hold as \\(lq〓\\(rq instead of "
     "refusing the\nfile.",
     [](Options& o, std::string_view) -> std::string {
         o.fileOptions.lacking = Lacking::Geta;
         return {};
     }},
    {"--check", "", "", OptionGroup::Main,
     "read, convert and write every FILE beside it first; replace the\nfiles only when all "
     "succeeded, else none",
     "Read every\n.I FILE\nrun the whole definition over it and write the result to a temporary "
     "file beside it, flushed\nto disk, before any file is replaced.\nOnly when every file "
     "succeeded are the files replaced, one after the other, each in one step;\notherwise no "
     "file is touched, no temporary file is left, and a message names the file that\nfailed "
     "(also when the disk is full).\nWith\n.BR \\-\\-backup ,\nevery backup is made before the "
     "first file is replaced.",
     [](Options& o, std::string_view) -> std::string {
         o.fileOptions.check = true;
         return {};
     }},
    {"--backup", "SUFFIX", "", OptionGroup::Main,
     "keep the original of each replaced file as FILE plus SUFFIX",
     "Keep the original of each replaced file beside it, as its name followed by\n.IR SUFFIX :\n"
     "a hard link where the file system allows, else a copy, made once the file's\nconversion is "
     "written.\nThe original is never moved; an older backup of the same name is replaced.",
     [](Options& o, std::string_view v) -> std::string {
         // The suffix is put after the file's name, as ".bak" makes data.csv.bak of data.csv. An
         // empty one would name the file itself, and a '/' would lead into another folder instead
         // of beside the file.
         if (v.empty() || v.find('/') != std::string_view::npos)
             return "--backup needs a suffix without '/'";
         o.fileOptions.backupSuffix = std::string(v);
         return {};
     }},
    {"--jobs", "N", "", OptionGroup::Main,
     "threads that convert (default: the processors this process may use;\n1 converts on one "
     "thread, in the order of the records)",
     "Convert on\n.I N\nthreads (default: every processor the process may run on).\nA file in "
     "code page 932 with CR LF line ends is read, converted and written in chunks, so that\n"
     "memory does not grow with the file unless a sort step holds the table;\n.B \\-\\-jobs 1\n"
     "converts on one thread in the order of the records.\nThe result is the same for any\n"
     ".IR N .",
     [](Options& o, std::string_view v) -> std::string {
         const std::optional<std::int32_t> jobs = ParseInt32(v);
         // Zero cannot be asked for, because batchRequest and runCandidates read a count that is
         // not positive as "not given" and use the usable processors instead.
         if (!jobs || *jobs < 1)
             return "--jobs needs a whole number of at least 1";
         o.jobs = *jobs;
         return {};
     }},
    {"--progress", "", "", OptionGroup::Main,
     "show the progress line on standard error also when it is no terminal",
     "Show the progress line (the file, the step and the records done) on standard error also "
     "when\nit is not a terminal; on a terminal it is shown anyway.\nIt is cleared before each "
     "message, which stands on a line of its own.",
     [](Options& o, std::string_view) -> std::string {
         o.progress = true;
         return {};
     }},
    {"--output", "OUT", "", OptionGroup::Main, "write the result to OUT instead of FILE",
     "Write the result to\n.I OUT\ninstead of\n.I FILE\n(exactly one\n.I FILE\nthen).",
     [](Options& o, std::string_view v) -> std::string {
         // Kept as written, so that "-" reaches the run as the sign for standard output. The
         // number of FILEs is not known yet; checkTogether compares it at the end.
         o.output = std::string(v);
         return {};
     }},
    {"--help", "", "", OptionGroup::Standalone, "show this text",
     "Show the usage and the options, then exit.",
     [](Options& o, std::string_view) -> std::
                                          string {
                                              // ParseArguments stops right after this setter, so
                                              // --help needs neither --def nor a FILE.
                                              o.help = true;
                                              return {};
                                          }},
    {"--version", "", "", OptionGroup::Standalone, "show the program's version",
     "Show the program's version, then exit.",
     [](Options& o, std::string_view) -> std::
                                          string {
                                              o.version = true;
                                              return {};
                                          }},
    {"--", "", "", OptionGroup::Standalone, "end the options: every argument after it is a FILE",
     "End the options: every argument after it is a\n.IR FILE .", nullptr},
    {"--describe", "", "", OptionGroup::Driver,
     "print each step's kind and flags, one line each, and end",
     "Print each step's kind and flags, one line each, and exit.",
     [](Options& o, std::string_view) -> std::string {
         // With this set, checkTogether accepts a command line without a FILE: runCommand prints
         // the steps and ends before it comes to the files. --def is still required.
         o.describe = true;
         return {};
     }},
    {"--count-columns", "", "", OptionGroup::Driver,
     "print the first line's item count and the most fields of a record",
     "Print the first line's item count by the separator's reading rule and the most fields of any "
     "record.",
     [](Options& o, std::string_view) -> std::string {
         o.countColumns = true;
         return {};
     }},
    {"--columns", "N", "", OptionGroup::Driver,
     "the whole file's column count, for a run over a part of it",
     "The whole file's column count, for a run over a part of it.",
     [](Options& o, std::string_view v) -> std::string {
         const auto columns = countOf(v, 0);
         if (!columns)
             return "--columns needs a whole number";
         o.leastColumns = *columns;
         return {};
     }},
    {"--steps", "A:B", "", OptionGroup::Driver, "run only the steps A to B - 1 (counted from 0)",
     "Run only the steps\n.I A\nto\n.IR B \\-1,\ncounted from 0.", &setSteps},
    {"--candidates", "FIELDS", "", OptionGroup::Standalone,
     "write the groups of probable duplicates by FIELDS (for example 2,5) to\n--output; the "
     "FILE is not changed",
     "Write the groups of records that probably stand for one person, by the fields\n.I "
     "FIELDS\n(numbers counted from 1, joined by commas), to\n.BR \\-\\-output :\none line "
     "a record of a group: group number, group size, record number counting from 1, the "
     "fields and the score. Groups of one, and records with nothing in the fields, are left "
     "out;\n.I FILE\nis not changed. It is read a "
     "chunk at a time, and what the sorts cannot hold in 256 MiB each goes to unnamed "
     "temporary files in\n.B $TMPDIR\n(else\n.BR /tmp ),\nwhich are gone when the run ends.",
     [](Options& o, std::string_view v) -> std::string {
         // A second --candidates replaces the fields of the first instead of adding to them.
         o.candidates.clear();
         for (const std::string& item : SplitCommaRules(v)) {
             const auto field = countOf(item, 1);
             if (!field)
                 return "--candidates needs field numbers from 1";
             // Fields count from 1 on the command line and from 0 in Options: "2,5" is stored as 1
             // and 4. The lower bound of 1 above keeps this subtraction from wrapping around at 0.
             o.candidates.push_back(*field - 1);
         }
         // An empty list must not pass, since checkTogether and runCommand take empty candidates
         // to mean that the option was not given and would go on to an ordinary batch.
         if (o.candidates.empty())
             return "--candidates needs field numbers from 1";
         return {};
     }},
    {"--method", "METHOD", "", OptionGroup::Standalone,
     "how --candidates groups: fingerprint (default), bigram or nearest",
     "How\n.B \\-\\-candidates\ngroups:\n.B fingerprint\n(equal folded fields, words "
     "sorted, the default),\n.B bigram\n(equal sets of character pairs) or\n.B nearest\n(pair "
     "overlap of the first field within blocks of equal first character and later fields;\n"
     "records with the first field empty are left out).",
     [](Options& o, std::string_view v) -> std::string {
         // The method stays a text until candidateOptionsOf turns it into a CandidateMethod. That
         // function takes whatever is neither bigram nor nearest as fingerprint, so a misspelt
         // name has to be stopped here.
         if (v != "fingerprint" && v != "bigram" && v != "nearest")
             return "--method is fingerprint, bigram or nearest";
         o.method = std::string(v);
         return {};
     }},
    {"--threshold", "X", "", OptionGroup::Standalone,
     "the least overlap (0 to 1, default 0.8) of --method nearest",
     "The least pair overlap, from 0 to 1, of two records for\n.BR \\-\\-method\\ nearest ;"
     "\n0.8 when not given.",
     [](Options& o, std::string_view v) -> std::string {
         char* end = nullptr;
         // strtod reads up to a terminating zero, which a string_view does not promise, hence the
         // copy.
         const std::string text(v);
         const double x = std::strtod(text.c_str(), &end);
         // The end pointer must have reached the terminator, so "0.8x" is refused. Empty text
         // needs its own test, because the pointer then stands on the terminator without any
         // number read. The range is a negated "inside" test so that NaN, for which both
         // comparisons are false, is refused too.
         if (text.empty() || *end != '\0' || !(x >= 0.0 && x <= 1.0))
             return "--threshold needs a number from 0 to 1";
         o.threshold = x;
         return {};
     }},
    {"--emit-sort-key", "S", "", OptionGroup::Driver,
     "write before each line the hexadecimal sort key of step S and a TAB\n(to --output or "
     "standard output, never in place)",
     "Write before each line the hexadecimal digits of the record's encoded key for the sort "
     "step\n.I S\nand a TAB; a plain byte order of the digits is the step's order.\nThe lines go "
     "to\n.B \\-\\-output\nor standard output, never over a\n.IR FILE .",
     [](Options& o, std::string_view v) -> std::string {
         // Steps count from 0, so 0 is valid. Whether the step exists and sorts is checked by
         // readDefinition, once the definition is at hand.
         const auto step = countOf(v, 0);
         if (!step)
             return "--emit-sort-key needs a step number";
         o.keysOf = *step;
         return {};
     }},
    {"--wire-in", "", "", OptionGroup::Driver,
     "input records are wire lines: every field \"=\" and hexadecimal bytes",
     "Read records as wire lines: every field an equals sign and its bytes in hexadecimal,\n"
     "joined by commas, which carry every record exactly from one run to the next.",
     [](Options& o, std::string_view) -> std::string {
         o.wireIn = true;
         return {};
     }},
    {"--wire-out", "", "", OptionGroup::Driver,
     "write records as wire lines (to --output or standard output)",
     "Write records as wire lines, to\n.B \\-\\-output\nor standard output, never over a\n"
     ".IR FILE .",
     [](Options& o, std::string_view) -> std::string {
         o.wireOut = true;
         return {};
     }},
    // Prints what scripts/update-manual.sh puts into the manual page.
    {"--manual-sections", "", "", OptionGroup::Hidden, "", "",
     [](Options& o, std::string_view) -> std::string {
         // Ends the parsing at once as --help does, so the sections can be printed without a
         // definition or a FILE.
         o.manualSections = true;
         return {};
     }},
    // Puts chunk boundaries everywhere in the tests.
    {"--chunk-bytes", "N", "", OptionGroup::Hidden, "", "",
     [](Options& o, std::string_view v) -> std::string {
         const auto bytes = countOf(v, 1);
         if (!bytes)
             return "--chunk-bytes needs a whole number of at least 1";
         o.chunkBytes = *bytes;
         return {};
     }},
});

// Compares whole names, so a shortened "--enc" is not found. The pointer leads into the constant
// table and stays valid for the whole run; it is null for an unknown name.
const OptionEntry* optionNamed(std::string_view name) {
    for (const OptionEntry& entry : kOptions)
        if (entry.name == name)
            return &entry;
    return nullptr;
}

// The name with every '-' as the manual page's markup writes it.
std::string manualName(std::string_view name) {
    std::string out;
    for (char c : name) {
        // In roff a bare '-' may be set as a hyphen, while the escaped one is a plain minus that
        // can be searched and copied. "--sep" becomes "\-\-sep".
        if (c == '-')
            out += '\\';
        out += c;
    }
    return out;
}

// The option as the synopsis shows it: "[--name VALUE]".
std::string synopsisOf(const OptionEntry& entry) {
    std::string text = std::string(entry.name);
    // The synopsis form is preferred because it lists the choices: --sep shows comma|tab|line,
    // while --repeat, which has no such form, shows N.
    const std::string_view value = entry.synopsis.empty() ? entry.value : entry.synopsis;
    if (!value.empty())
        text += " " + std::string(value);
    // Brackets mark what may be left out, so an entry of the Required group such as --def stands
    // without them.
    return entry.group == OptionGroup::Required ? text : "[" + text + "]";
}

// Words joined by spaces into lines of at most kHelpWidth, the lines after the first indented to
// where the first's words began.
std::string wrapped(std::string first, const std::vector<std::string>& words) {
    // Taken before `first` is moved from. "usage: quillon-batch " has 21 characters, so later
    // lines start with 21 blanks.
    const std::size_t indent = first.size();
    std::string out;
    std::string line = std::move(first);
    bool lineEmpty = true;
    for (const std::string& word : words) {
        // The 1 counts the blank before the word: a line of 80 characters still takes a word of
        // 11, which makes 92, but not one of 12. A line without words takes any word, so an
        // overlong one stands alone instead of leaving an empty line before it.
        if (!lineEmpty && line.size() + 1 + word.size() > kHelpWidth) {
            out += line + "\n";
            line = std::string(indent, ' ');
            lineEmpty = true;
        }
        line += (lineEmpty ? "" : " ") + word;
        lineEmpty = false;
    }
    // The loop adds a line only when the next one begins, so the last is still pending here.
    // Without words the result is just `first` and a line end.
    return out + line + "\n";
}

// An option's lines of --help: name and value, then its text (on the next line when they reach
// its column).
std::string helpLines(const OptionEntry& entry) {
    std::string left = "  " + std::string(entry.name);
    if (!entry.value.empty())
        left += " " + std::string(entry.value);
    std::string out;
    std::string_view text = entry.help;
    // One blank must remain between the option and its text, so at most 20 characters fit. "
    // --sep SEPARATOR" has 17 and shares its line with the text; "  --candidates FIELDS" has 21
    // and gets a line of its own.
    if (left.size() + 1 > kHelpColumn) {
        out = left + "\n";
        left.clear();
    }
    // The test of `first` makes the loop run once even for an empty text, so that the option's
    // name is still printed.
    for (bool first = true; !text.empty() || first; first = false) {
        const std::size_t end = text.find('\n');
        const std::string_view line = text.substr(0, end);
        std::string start = first ? left : std::string();
        // This only pads and never cuts, since a longer `left` has already been written out and
        // emptied above.
        start.resize(kHelpColumn, ' ');
        out += start + std::string(line) + "\n";
        // The case of npos must be kept apart: npos + 1 is 0, which would start the same text over
        // again without end.
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    }
    return out;
}

// In the man macros .TP makes the next line the tag of an indented paragraph. .BI sets its
// arguments in turn bold and italic and joins them without a blank, so the value is quoted with a
// blank in front: --jobs N gives .BI \-\-jobs " N".
std::string manualEntry(const OptionEntry& entry) {
    std::string out = ".TP\n";
    if (entry.value.empty())
        out += ".B " + manualName(entry.name) + "\n";
    else
        out += ".BI " + manualName(entry.name) + " \" " + std::string(entry.value) + "\"\n";
    return out + std::string(entry.manual) + "\n";
}

// Takes the value of the option at `i` (given after "=" or as the next argument).
std::string valueOf(const std::vector<std::string_view>& arguments, std::size_t& i,
                    std::string_view name, std::optional<std::string_view> attached,
                    std::string_view& value) {
    // An attached value may be empty, as in "--backup=", and is left to the setter to judge. `i`
    // stays, because no further argument is used.
    if (attached) {
        value = *attached;
        return {};
    }
    if (i + 1 >= arguments.size())
        return "option " + std::string(name) + " needs a value";
    // The next argument is taken whatever it looks like, so "--output -" works and "--def --check"
    // makes --check the definition's name. Moving `i` on keeps ParseArguments from reading the
    // value again as a FILE or an option.
    value = arguments[++i];
    return {};
}

// What the options ask that no single option can check.
std::string checkTogether(const Options& options) {
    if (options.help || options.version)
        return {};
    // The search for candidates uses no definition, so it is settled before --def is asked for,
    // and the tests after it concern the batch alone.
    if (!options.candidates.empty()) {
        if (!options.output || options.files.size() != 1)
            return "--candidates needs --output GROUPS and exactly one FILE";
        return {};
    }
    if (options.definition.empty())
        return "--def DEFINITION is required";
    // Tested after --def, so an empty command line reports the missing definition first.
    if (options.files.empty() && !options.describe)
        return "no FILE given";
    // forDriver comes first, so the limits on encoding, line ends and --check bind only runs that
    // use a driver's option.
    if (options.forDriver() && (!Streams(options.fileOptions) || options.fileOptions.check))
        return "the driver's options need code page 932, CR LF and no --check";
    // batchRequest gives every FILE the same OUT, so the results of two FILEs would be written to
    // one place.
    if (options.output && options.files.size() != 1)
        return "--output needs exactly one FILE";
    // Key and wire lines are no data file: they never replace one.
    const bool inPlace =
        !options.output && std::any_of(options.files.begin(), options.files.end(),
                                       [](const std::string& file) { return file != "-"; });
    // The FILE "-" does not count as in place, because its result goes to standard output.
    // "--wire-out -" passes, while "--wire-out - a.csv" is refused on account of a.csv; with
    // --output nothing is in place.
    if ((options.keysOf || options.wireOut) && inPlace)
        return "--emit-sort-key and --wire-out write to --output or standard output only";
    return {};
}

} // namespace

// The span looks into the constant table without copying it, so it may be kept for as long as the
// program runs.
std::span<const OptionEntry> OptionTable() {
    return kOptions;
}

std::string UsageText() {
    std::vector<std::string> words;
    // The usage line is built from the Required and Main entries alone; --help and --version stand
    // in the fixed line after it.
    for (const OptionEntry& entry : kOptions)
        if (entry.group == OptionGroup::Required || entry.group == OptionGroup::Main)
            words.push_back(synopsisOf(entry));
    words.emplace_back("FILE...");
    std::string text = wrapped("usage: quillon-batch ", words);
    // The seven blanks are as wide as "usage: ", so that both command names stand under each
    // other.
    text += "       quillon-batch --help | --version\n"
            "\n"
            "Runs every step of DEFINITION over each FILE and writes the result back in place, "
            "or to\nOUT when --output is given (exactly one FILE then). FILE - is standard "
            "input, OUT - is\nstandard output.\n\n";
    // Driver entries are held back for the section below, under their own heading, and Hidden ones
    // appear in neither. "--" is left out by name, although its group is shown.
    for (const OptionEntry& entry : kOptions)
        if (entry.group != OptionGroup::Driver && entry.group != OptionGroup::Hidden &&
            entry.name != "--")
            text += helpLines(entry);
    text += "\nFor a driver that splits one file among several runs (contrib/dask; code page 932 "
            "files\nwith CR LF line ends, without --check):\n";
    for (const OptionEntry& entry : kOptions)
        if (entry.group == OptionGroup::Driver)
            text += helpLines(entry);
    // These numbers are the kExit constants of main.cpp written out by hand, so a change there
    // must be repeated here.
    text += "\nExit status: 0 success, 1 a step failed (files are still written, unless --check) "
            "or the\ndefinition is malformed or a table or list cannot be read (no file is "
            "touched), 2 a file\ncould not be read or written or memory ran out (that file is "
            "left as it was), 64 usage\nerror.\n";
    return text;
}

// Builds the synopsis in man macros, which set their arguments in two alternating fonts and join
// them without blanks. A blank that should show therefore has to stand inside a quoted argument.
std::string ManualSynopsis() {
    std::string out = ".SH SYNOPSIS\n.B quillon-batch\n";
    for (const OptionEntry& entry : kOptions) {
        const std::string name = manualName(entry.name);
        if (entry.group == OptionGroup::Required) {
            out += ".B " + name + "\n.I " + std::string(entry.value) + "\n";
        } else if (entry.group != OptionGroup::Main) {
            // Standalone, Driver and Hidden entries have no place in the main synopsis; the fixed
            // text at the end adds --help and --version.
            continue;
        } else if (!entry.synopsis.empty()) {
            // The choices are literal text and stay upright: --sep gives .RB [ \-\-sep "
            // comma|tab|line" ].
            out += ".RB [ " + name + " \" " + std::string(entry.synopsis) + "\" ]\n";
        } else if (!entry.value.empty()) {
            // A value that the user fills in is italic, a third font that .RB cannot give, so it
            // moves to an .IR line together with the closing bracket. For --repeat that line is
            // .IR N ].
            out += ".RB [ " + name + "\n.IR " + std::string(entry.value) + " ]\n";
        } else {
            out += ".RB [ " + name + " ]\n";
        }
    }
    return out + ".I FILE...\n.br\n.B quillon-batch\n.BR \\-\\-help \" | \" \\-\\-version\n";
}

std::string ManualOptions() {
    std::string out = ".SH OPTIONS\n";
    // Unlike in UsageText, "--" is described here too.
    for (const OptionEntry& entry : kOptions)
        if (entry.group != OptionGroup::Driver && entry.group != OptionGroup::Hidden)
            out += manualEntry(entry);
    out += ".SS For a driver that splits one file among several runs\nThese serve\n"
           ".I contrib/dask/quillon_dask.py\nand work on code page 932 files with CR LF line "
           "ends, without\n.BR \\-\\-check .\n";
    for (const OptionEntry& entry : kOptions)
        if (entry.group == OptionGroup::Driver)
            out += manualEntry(entry);
    return out;
}

std::string ParseArguments(const std::vector<std::string_view>& arguments, Options& options) {
    // Set before the loop, since the setters of --sep, --csv and --header each change only a part
    // of this number; setting it later would undo them.
    options.openOption = kSeparatorComma;
    bool optionsEnded = false;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string_view arg = arguments[i];
        // A lone "-" is a FILE, standing for standard input, although it begins with a dash. FILEs
        // and options may be mixed freely, and the FILEs keep their order.
        if (optionsEnded || arg == "-" || !arg.starts_with("-")) {
            options.files.emplace_back(arg);
            continue;
        }
        // Handled before the lookup, as the table's entry for it has no setter. Everything
        // afterwards is a FILE, so "-x.csv" can be named and a second "--" is a FILE as well.
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        std::string_view name = arg;
        std::optional<std::string_view> attached;
        // Cut at the first '=', so the value may hold more of them: "--output=a=b.csv" gives
        // --output and a=b.csv.
        if (const auto eq = arg.find('='); eq != std::string_view::npos) {
            name = arg.substr(0, eq);
            attached = arg.substr(eq + 1);
        }
        const OptionEntry* entry = optionNamed(name);
        // The test of the setter catches "--=x", whose name is cut down to "--" and is found in
        // the table without one.
        if (!entry || !entry->set)
            return "unknown option " + std::string(arg);
        std::string_view value;
        if (!entry->value.empty()) {
            if (std::string problem = valueOf(arguments, i, name, attached, value);
                !problem.empty())
                return problem;
        } else if (attached) {
            // `attached` is present even when nothing follows the '=', so "--check=" is refused
            // too.
            return "option " + std::string(name) + " takes no value";
        }
        // Setters run in the order given, so the last of a repeated option wins. Settings made
        // before a problem stay in `options`, which the caller should not use once a text comes
        // back. An option without a value gets an empty one.
        if (std::string problem = entry->set(options, value); !problem.empty())
            return problem;
        // Arguments before this one were already checked, so an unknown option ahead of --help is
        // still reported. checkTogether is passed over as well.
        if (options.help || options.version || options.manualSections)
            return {}; // shown at once, whatever follows
    }
    // Only here are all options and FILEs known, so the combined tests do not depend on the order
    // in which they were given.
    return checkTogether(options);
}

} // namespace quillon
