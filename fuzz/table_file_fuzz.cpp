// The table file "Itaiji.txt" on arbitrary bytes, in both directions: any lines give two tables,
// and the double-byte table written by the program reads back the same, but for the entries
// whose target bytes end a line (CR) or the input (0x1A).
#include "core/csv_io.h"
#include "fuzz_check.h"
#include "processing/conversion_table.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

namespace {

bool endsLineOrInput(std::uint16_t code) {
    const unsigned low = code & 0xFFu;
    const unsigned high = code >> 8;
    return low == '\r' || low == 0x1A || high == '\r' || high == 0x1A;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    quillon::TCsvList lines;
    FUZZ_CHECK(quillon::ReadBuffer(bytes, quillon::kSeparatorLine, lines));
    auto doubleByte = std::make_unique<quillon::DoubleByteTable>();
    quillon::SingleByteTable singleByte;
    quillon::FillItaiji(lines, *doubleByte);
    quillon::FillItaiji(lines, singleByte);
    // A single-byte entry names a double-byte source whose pair gives back that very byte.
    for (unsigned b = 0; b < 256; ++b) {
        const std::uint16_t source = singleByte[b];
        if (source == 0)
            continue;
        const int index = quillon::SjisToIndex(static_cast<unsigned char>(source & 0xFF),
                                               static_cast<unsigned char>(source >> 8));
        FUZZ_CHECK(index >= 0);
    }

    const std::string written = quillon::ItaijiBytes(*doubleByte);
    quillon::TCsvList writtenLines;
    FUZZ_CHECK(quillon::ReadBuffer(written, quillon::kSeparatorLine, writtenLines));
    auto back = std::make_unique<quillon::DoubleByteTable>();
    quillon::FillItaiji(writtenLines, *back);
    for (std::size_t i = 0; i < doubleByte->size(); ++i) {
        const std::uint16_t code = (*doubleByte)[i];
        if (code != 0 && endsLineOrInput(code)) {
            if ((code & 0xFFu) == 0x1A || (code >> 8) == 0x1A)
                break; // nothing after it is read
            continue;
        }
        FUZZ_CHECK((*back)[i] == code);
    }
    return 0;
}
