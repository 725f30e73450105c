/*
 * Builds the inputs that step tests share, and turns a table into one string so that two tables
 * compare with ==.
 */
#include "support/step_tables.h"

#include "core/csv_io.h"

#include <gtest/gtest.h>

namespace quillon::testing {

TCsvList SampleTable(const std::string& dataFolder) {
    TCsvList table;
    // A failed read marks the test as failed but does not stop it; the table is returned all the
    // same.
    EXPECT_EQ(ReadTableFile(dataFolder + "/sample.csv", kHeaderFlag, table), ReadStatus::Ok);
    return table;
}

std::string TableBytes(const TCsvList& table) {
    return SaveToBuffer(table, kSeparatorComma);
}

TProcDef StepOf(int kind, int choice, std::string fields, std::string param1, std::string param2,
                int flags) {
    TProcDef def;
    // The casts keep only the low bits: a kind of 256 would become 0.
    def.ProcKind = static_cast<std::uint8_t>(kind);
    def.CnvKind = static_cast<std::uint8_t>(choice);
    def.Fields = std::move(fields);
    def.Param1 = std::move(param1);
    def.Param2 = std::move(param2);
    def.Flags = static_cast<std::uint16_t>(flags);
    return def;
}

} // namespace quillon::testing
