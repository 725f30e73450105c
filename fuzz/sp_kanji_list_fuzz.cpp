// The kanji-list step on an arbitrary list and arbitrary fields, against a straightforward
// second implementation of the list format: lines end at CR LF, CR or LF, a zero byte ends the
// text, bytes 1 and 2 name the character, byte 3 is skipped, the rest replaces it; the first
// matching line wins and an inserted text is not searched again.
//
// Input: two bytes giving the list's length (high byte first), the list, then the table (comma
// rules).
#include "core/csv_io.h"
#include "core/sjis.h"
#include "fuzz_check.h"
#include "processing/steps.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <string_view>
#include <unistd.h>
#include <vector>

namespace {

std::vector<std::string_view> listLines(std::string_view text) {
    text = text.substr(0, text.find('\0'));
    std::vector<std::string_view> lines;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = text.find_first_of("\r\n", pos);
        if (end == std::string_view::npos)
            end = text.size();
        lines.push_back(text.substr(pos, end - pos));
        pos = end + 1;
        if (end < text.size() && text[end] == '\r' && pos < text.size() && text[pos] == '\n')
            ++pos;
    }
    return lines;
}

std::string convert(std::string_view field, const std::vector<std::string_view>& lines) {
    std::string out;
    std::size_t p = 0;
    while (p + 1 < field.size()) {
        if (!quillon::sjis::isStepLeadByte(static_cast<unsigned char>(field[p]))) {
            out += field[p++];
            continue;
        }
        bool replaced = false;
        for (std::string_view line : lines) {
            if (line.size() >= 2 && line[0] == field[p] && line[1] == field[p + 1]) {
                out.append(line.size() > 3 ? line.substr(3) : std::string_view());
                replaced = true;
                break;
            }
        }
        if (!replaced)
            out.append(field.substr(p, 2));
        p += 2;
    }
    out.append(field.substr(p));
    return out;
}

// The list file of this process, removed at its end.
struct ListFile {
    std::string path;
    ListFile() {
        const char* folder = std::getenv("TMPDIR");
        path = std::string(folder ? folder : "/tmp") + "/quillon-fuzz-list-XXXXXX";
        const int fd = ::mkstemp(path.data());
        if (fd >= 0)
            ::close(fd);
    }
    ~ListFile() { ::unlink(path.c_str()); }
};

const std::string& listPath() {
    static const ListFile file;
    return file.path;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2)
        return 0;
    std::string_view bytes(reinterpret_cast<const char*>(data) + 2, size - 2);
    const std::size_t listSize =
        std::min(bytes.size(), static_cast<std::size_t>(data[0] << 8 | data[1]));
    const std::string_view list = bytes.substr(0, listSize);
    bytes.remove_prefix(listSize);

    quillon::TCsvList table;
    FUZZ_CHECK(quillon::ReadBuffer(bytes, quillon::kSeparatorComma, table));
    const quillon::TCsvList before = table;
    {
        const int fd = ::open(listPath().c_str(), O_WRONLY | O_TRUNC);
        FUZZ_CHECK(fd >= 0 &&
                   ::write(fd, list.data(), list.size()) == static_cast<ssize_t>(list.size()));
        ::close(fd);
    }
    quillon::TProcDef def;
    def.ProcKind = quillon::kProcKanjiList;
    def.Param1 = listPath();
    // Every other column a target, so untouched fields are checked too.
    quillon::FieldMarks marks(static_cast<std::size_t>(table.columnCount()));
    for (std::size_t i = 0; i < marks.size(); i += 2)
        marks[i] = 1;
    FUZZ_CHECK(quillon::DoSpKanji(table, def, marks, quillon::StepEnv{}) == 0);

    const std::vector<std::string_view> lines = listLines(list);
    FUZZ_CHECK(table.count() == before.count());
    for (std::size_t r = 0; r < table.count(); ++r) {
        FUZZ_CHECK(table[r].fieldCount() == before[r].fieldCount());
        for (std::size_t f = 0; f < table[r].fieldCount(); ++f) {
            const std::string_view original = before[r].field(f);
            const bool target = f < marks.size() && marks[f] != 0;
            FUZZ_CHECK(table[r].field(f) == (target ? convert(original, lines) : original));
        }
    }
    return 0;
}
