// quillon-batch's options table: the parsing it gives, and the manual page held to it.
#include "cli/options.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace quillon {
namespace {

// Reads the page as raw bytes, so line ends are compared exactly. A page that can't be opened
// yields an empty string, which the caller must rule out before comparing sections.
std::string manualPage() {
    std::ifstream in(QUILLON_MANUAL_PAGE, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The section of `page` from its `head` line up to the next ".SH" line.
std::string section(const std::string& page, const std::string& head) {
    // The heads passed in end in a newline, so a heading that merely starts with the same words
    // does not match.
    const std::size_t begin = page.find(head);
    if (begin == std::string::npos)
        return {};
    // The match is the newline before the next heading, and end + 1 keeps that newline in the
    // section. In ".SH A\nx\n.SH B\n" begin is 0 and end is 7, so 8 characters come back: ".SH
    // A\nx\n". The last section runs to the end of the page.
    const std::size_t end = page.find("\n.SH ", begin + 1);
    return page.substr(begin, end == std::string::npos ? std::string::npos : end + 1 - begin);
}

TEST(BatchOptions, ManualPageHasTheSectionsTheTableGives) {
    const std::string page = manualPage();
    ASSERT_FALSE(page.empty());
    EXPECT_EQ(section(page, ".SH SYNOPSIS\n"), ManualSynopsis()) << "run scripts/update-manual.sh";
    EXPECT_EQ(section(page, ".SH OPTIONS\n"), ManualOptions()) << "run scripts/update-manual.sh";
}

TEST(BatchOptions, HelpShowsEveryOptionThatIsNotHidden) {
    const std::string help = UsageText();
    for (const OptionEntry& entry : OptionTable()) {
        // Two blanks before the name and a blank or line end after it are required, so a name that
        // only begins a longer one is not taken as shown.
        const bool shown = help.find("  " + std::string(entry.name) + " ") != std::string::npos ||
                           help.find("  " + std::string(entry.name) + "\n") != std::string::npos;
        // An entry named "--" must not be found in this form, whatever its group.
        EXPECT_EQ(shown, entry.group != OptionGroup::Hidden && entry.name != "--") << entry.name;
        EXPECT_EQ(entry.manual.empty(), entry.group == OptionGroup::Hidden) << entry.name;
    }
    std::istringstream lines(help);
    for (std::string line; std::getline(lines, line);)
        EXPECT_LE(line.size(), 92u) << line;
}

// The views point into the caller's strings, so the vector passed in must outlive the result; a
// temporary would leave them dangling.
std::vector<std::string_view> argumentsOf(const std::vector<std::string>& words) {
    return std::vector<std::string_view>(words.begin(), words.end());
}

TEST(BatchOptions, ValuesGivenEitherWayAndEveryKindOfValue) {
    // Values come both as "--def=d.def" and as "--sep tab". The first "--header" is an option,
    // while the one after "--" must end up as a file name.
    const std::vector<std::string> words = {
        "--def=d.def", "--sep", "tab",          "--header", "--repeat", "7",
        "--encoding",  "auto",  "--newline=lf", "--check",  "--backup", ".orig",
        "--jobs",      "3",     "--progress",   "--",       "--header"};
    Options options;
    // An empty string means success; otherwise the returned text is the problem.
    ASSERT_EQ(ParseArguments(argumentsOf(words), options), "");
    EXPECT_EQ(options.definition, "d.def");
    // The separator and the header flag are merged into one number, the form the table reader
    // takes as its option.
    EXPECT_EQ(options.openOption, kSeparatorTab | kHeaderFlag);
    EXPECT_EQ(options.repeatLimit, 7);
    EXPECT_EQ(options.fileOptions.input.encoding, TextEncoding::Auto);
    EXPECT_EQ(options.fileOptions.input.newline, Newline::Lf);
    EXPECT_TRUE(options.fileOptions.check);
    EXPECT_EQ(options.fileOptions.backupSuffix, ".orig");
    EXPECT_EQ(options.jobs, 3);
    EXPECT_TRUE(options.progress);
    EXPECT_EQ(options.files, std::vector<std::string>{"--header"});
}

TEST(BatchOptions, UsageProblems) {
    // An empty problem marks a command line that must be accepted. In the last case "--help" lets
    // the line pass although "--def" is missing and "--verbose" is unknown.
    const struct {
        std::vector<std::string> words;
        std::string problem;
    } cases[] = {
        {{"a.csv"}, "--def DEFINITION is required"},
        {{"--def", "d.def"}, "no FILE given"},
        {{"--def"}, "option --def needs a value"},
        {{"--def", "d", "--check=yes", "a"}, "option --check takes no value"},
        {{"--def", "d", "--verbose", "a"}, "unknown option --verbose"},
        {{"--def", "d", "--manual", "a"}, "unknown option --manual"},
        {{"--def", "d", "--sep", "semicolon", "a"}, "--sep must be comma, tab or line"},
        {{"--def", "d", "--jobs", "0", "a"}, "--jobs needs a whole number of at least 1"},
        {{"--def", "d", "--steps", "2:1", "a"}, "--steps needs A:B with A <= B"},
        {{"--def", "d", "--output", "o", "a", "b"}, "--output needs exactly one FILE"},
        {{"--def", "d", "--wire-in", "--check", "a"},
         "the driver's options need code page 932, CR LF and no --check"},
        // Key and wire lines never replace a data file.
        {{"--def", "d", "--wire-out", "a"},
         "--emit-sort-key and --wire-out write to --output or standard output only"},
        {{"--def", "d", "--emit-sort-key", "0", "a", "-"},
         "--emit-sort-key and --wire-out write to --output or standard output only"},
        {{"--def", "d", "--wire-out", "-"}, ""},
        {{"--def", "d", "--wire-out", "--output", "o", "a"}, ""},
        {{"--def", "d", "--sep", "comma", "--help", "--verbose"}, ""},
    };
    for (const auto& c : cases) {
        // Fresh options for each case keep values parsed by one from satisfying the next.
        Options options;
        std::string joined;
        for (const std::string& word : c.words)
            joined += word + " ";
        EXPECT_EQ(ParseArguments(argumentsOf(c.words), options), c.problem) << joined;
    }
}

} // namespace
} // namespace quillon
