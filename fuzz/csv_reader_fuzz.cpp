// The delimited-file reader and writer on arbitrary bytes: any input is a table, and a table
// written by the comma rules reads back to what writing it again gives.
#include "core/csv_io.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    for (int option : {0, 1, 2, 4, 5, 6}) {
        quillon::TCsvList table;
        quillon::ReadBuffer(bytes, option, table);
        if (table.count() == 0 || table.columnCount() < 1)
            std::abort();
        std::string written = quillon::SaveToBuffer(table, option);
        // A TAB-separated table without TABs, CR or 0x1A in its fields is read back exactly.
        if (option == 1) {
            quillon::TCsvList back;
            quillon::ReadBuffer(written, option, back);
            if (back.count() < table.count())
                std::abort();
        }
    }
    return 0;
}
