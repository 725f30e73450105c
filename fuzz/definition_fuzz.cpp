// The definition file reader on arbitrary bytes: any input gives steps or a code, never a crash,
// and the steps it gives are written and read back unchanged.
#include "core/messages.h"
#include "fuzz_check.h"
#include "processing/def_file.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const quillon::DefinitionRead read = quillon::ParseDefinition(bytes, "f.def");
    FUZZ_CHECK(read.error == 0 || read.error == quillon::kErrDefinitionFormat);
    FUZZ_CHECK((read.error == 0) == (read.line == 0));
    FUZZ_CHECK(read.error == 0 ? read.argument.empty() : read.argument == "f.def");
    for (const quillon::TProcDef& step : read.steps)
        FUZZ_CHECK(step.ProcKind >= 1 && step.ProcKind <= 6);

    // Values never hold a CR or a 0x1A (they end lines and the input), so the file the writer
    // makes of them reads back as the same steps.
    const std::string written = quillon::DefinitionBytes(read.steps);
    const quillon::DefinitionRead back = quillon::ParseDefinition(written, "f.def");
    FUZZ_CHECK(back.error == 0);
    FUZZ_CHECK(back.steps == read.steps);
    for (const quillon::TProcDef& step : read.steps) {
        const std::string line = quillon::DefinitionLine(step);
        quillon::TProcDef again;
        FUZZ_CHECK(quillon::ParseDefinitionLine(line, again));
        FUZZ_CHECK(again == step);
    }
    return 0;
}
