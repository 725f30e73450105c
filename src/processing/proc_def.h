// One step of a processing definition, and the definition as an ordered list of steps.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace quillon {

/// Step kinds (TProcDef::ProcKind); any other value is a step that does nothing.
enum ProcKindValue : std::uint8_t {
    kProcCode = 1,      ///< character-type conversion
    kProcVariant = 2,   ///< variant-kanji conversion
    kProcKanjiList = 3, ///< kanji-list conversion by a list file
    kProcPattern = 4,   ///< pattern replacement
    kProcSort = 5,      ///< sort with optional duplicate removal
    kProcSelect = 6,    ///< record selection
    kProcAddress = 7,   ///< addresses and postal codes checked against the postal table
    kProcPhone = 8,     ///< phone numbers checked and written in one form
    kProcValue = 9,     ///< whole field values replaced by a list file
};

/// Option bits of TProcDef::Flags.
enum ProcFlag : std::uint16_t {
    kFlagIgnoreCase = 1,    ///< kind 4: half-width letters compare without case
    kFlagRepeat = 2,        ///< kind 4: replace again until the pattern no longer matches
    kFlagKeepUnmatched = 4, ///< kind 6: the records that do not match stay
    kFlagAllFields = 8,     ///< kind 6: every tested field must match (AND)
    kFlagUnique = 16,       ///< kind 5: records with equal keys after the first are deleted
    kFlagFoldKeys = 32,     ///< kind 5: keys compare folded (widths, kana, case, variants,
                            ///< hyphens, blanks); the records keep their bytes
    kFlagReadingOrder = 64, ///< kind 5: kana sort in reading order, before other characters
};

/// One step. The text fields hold code page 932 bytes, empty when absent; fields a kind does
/// not use are still kept, read and written.
struct TProcDef {
    std::uint8_t ProcKind = 0; ///< see ProcKindValue
    std::uint8_t CnvKind = 0;  ///< character-type choice 0 to 9 (kind 1); address form 0 to 4
                               ///< (kind 7); PhoneForm (kind 8)
    std::uint16_t Flags = 0;   ///< ProcFlag bits; unknown bits are kept
    std::string Fields;        ///< field list, or the sort key list for kind 5
    std::string Param1;        ///< kind 3: list file name; kinds 4 and 6: search pattern; kind 7:
                               ///< the postal-code field; kind 8: region; kind 9: list file
    std::string Param2;        ///< kind 4: replacement; kind 7: the field that gets the match
                               ///< level; kind 8: the field that marks invalid numbers
    std::string Comment;       ///< free text shown beside the step

    friend bool operator==(const TProcDef&, const TProcDef&) = default;
};

/// A processing definition: its steps in execution order.
using ProcDefinition = std::vector<TProcDef>;

} // namespace quillon
