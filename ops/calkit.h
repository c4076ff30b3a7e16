#pragma once

// The kit edits the Edit Cal Kit and Define STDs pages and the
// SENS:CORR:COLL:CKIT commands share: a kit's label, a standard's label and
// one value of a standard's model. Each changes the kit it is given and
// writes the change to the kit's file `path` ("CalKit%02d.ckd"; empty: no
// file is written); the pages that show the kit are the caller's.

#include <string>

class CCalKit;

namespace ops
{
// The values of a standard, numbered as the Define STDs page's value kinds
// and the kit file's value kinds.
enum StandardValueKind : int
{
    kStdType = 82, // the type code, -1 to 5
    kStdC0 = 83,   // C0..C3, L0..L3: 83 to 90
    kStdL3 = 90,
    kStdOffsetDelay = 91,
    kStdOffsetZ0 = 92,
    kStdOffsetLoss = 93,
    kStdArbImpedance = 94,
    kStdThruLength = 95, // the page's thru length (mm), kept as the offset delay
    kStdFmin = 96,
    kStdFmax = 97,
};

// The largest magnitude of a model value, and the highest frequency of a
// standard's band.
inline constexpr double kMaxStandardValue = 1e18;
inline constexpr double kMaxStandardFrequency = 9.99e11;

// A label the kit file holds as one value line: 1 to 64 characters, none a
// control character.
bool IsKitLabelText(const std::string& text);

// The file of kit slot `kit` in the kit folder; empty without a folder.
std::string KitFilePath(const std::string& folder, int kit);

// Writes the kit's "Label" and renames the kit; nothing changes for a text
// the file cannot hold or when the file could not be written.
enum class KitLabelResult
{
    Set,
    RefusedText,
    NotWritten,
};
KitLabelResult SetKitLabel(CCalKit& kit, const std::string& path, const std::string& text);
// One value of standard `standard` (0 to 19) of kinds 82 to 97 but 95,
// checked against the kind's range; false and nothing changed when refused.
bool SetStandardValue(CCalKit& kit, const std::string& path, int standard, int kind, double value);
// The label of a standard likewise; false for a text the file cannot hold.
bool SetStandardLabel(CCalKit& kit, const std::string& path, int standard, const std::string& text);

// The file writes alone: false, nothing written, when the standard is not
// below the kit's standard count.
bool WriteStandardLabel(const CCalKit& kit, const std::string& path, int standard, const std::string& text);
bool WriteStandardValue(const CCalKit& kit, const std::string& path, int standard, int kind, double value);
} // namespace ops
