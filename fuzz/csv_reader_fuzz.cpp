// The delimited-file reader and writer on arbitrary bytes, with every open option: any input is
// a table, and what the writer writes reads back to the same records, but for the rules' known
// losses (an empty last field, the quotes that separator code 2 writes).
#include "core/csv_io.h"
#include "fuzz_check.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace {

using quillon::Record;
using quillon::TCsvList;

// The records that reading back what the writer wrote must give, by the separator code that
// reads them back: a TAB-separated line or a comma-rules line loses one empty last field (a
// trailing separator adds none), and a lone empty field read by TABs is no field at all.
Record expectedBack(const Record& record, int separator) {
    std::vector<std::string> fields = record.fields();
    if (separator == quillon::kSeparatorTab) {
        if (!fields.empty() && fields.back().empty())
            fields.pop_back();
    } else if (fields.size() >= 2 && fields.back().empty()) {
        fields.pop_back();
    }
    std::vector<std::string_view> views(fields.begin(), fields.end());
    return Record(views);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    // Lines that end at CR (CR LF written) and lines that end at LF, read and written alike.
    for (quillon::Newline newline : {quillon::Newline::CrLf, quillon::Newline::Lf}) {
        for (int option : {0, 1, 2, 3, 4, 5, 6}) {
            TCsvList table;
            FUZZ_CHECK(quillon::ReadBuffer(bytes, option, table, {}, newline));
            FUZZ_CHECK(table.count() >= 1 && table.columnCount() >= 1);
            FUZZ_CHECK(table.columnNames().size() == static_cast<std::size_t>(table.columnCount()));
            const std::string written = quillon::SaveToBuffer(table, option, newline);

            // Fields read by the rules hold no line end and no 0x1A, so every written line reads
            // back as one line. What separator code 2 or 3 wrote is read back by the comma rules,
            // which take its quotes off again.
            const int separator = quillon::SeparatorOf(option);
            const int backOption = (separator == quillon::kSeparatorTab ? separator : 0) |
                                   (option & quillon::kHeaderFlag);
            TCsvList back;
            FUZZ_CHECK(quillon::ReadBuffer(written, backOption, back, {}, newline));
            FUZZ_CHECK(back.count() == table.count());
            for (std::size_t r = 0; r < table.count(); ++r) {
                const Record& original = table[r];
                const bool lone = separator >= quillon::kSeparatorLine;
                FUZZ_CHECK(back[r] == (lone ? original : expectedBack(original, separator)));
            }
            // Names written by the comma rules name as many columns again, but for an empty last
            // one; a header of TAB-joined names is read by the comma rules, where TABs are
            // blanks.
            if (quillon::HasHeader(option) && separator != quillon::kSeparatorTab)
                FUZZ_CHECK(back.columnCount() >= table.columnCount() - 1);
        }
    }
    // Lines written with a lone CR read back by the line rule of the data files as the same lines.
    TCsvList table;
    FUZZ_CHECK(quillon::ReadBuffer(bytes, 0, table));
    TCsvList back;
    FUZZ_CHECK(quillon::ReadBuffer(quillon::SaveToBuffer(table, 0, quillon::Newline::Cr), 0, back));
    FUZZ_CHECK(back.count() == table.count());
    return 0;
}
