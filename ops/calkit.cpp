/*
 * Checks edits to a calibration kit, applies them to the kit in memory and passes them to its
 * file. A kit label goes to the file first and is dropped if that fails, whereas a standard's
 * label or value changes the kit first and then goes through the write functions. For standards
 * the result therefore tells whether the edit was accepted, not whether a file was written.
 */
#include "ops/calkit.h"

#include <algorithm>
#include <cmath>

#include "calibration/calkit.h"
#include "calibration/calkitfile.h"

namespace ops
{
namespace
{
constexpr std::size_t kMaxLabel = 64;
constexpr int kLowestType = -1;
constexpr int kHighestType = 5;
} // namespace

bool IsKitLabelText(const std::string& text)
{
    // The length is counted in bytes, so a character that takes two bytes in UTF-8 uses two of the
    // 64.
    if (text.empty() || text.size() > kMaxLabel)
        return false;
    // Without the cast, a byte such as 0xE9 is -23 where char is signed and would be refused as a
    // control character.
    return std::none_of(text.begin(), text.end(),
                        [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; });
}

std::string KitFilePath(const std::string& folder, int kit)
{
    // An empty path is what the edit functions take as "write no file".
    return kit < 0 || folder.empty() ? std::string() : folder + "/" + CCalKitFile::FileName(kit);
}

KitLabelResult SetKitLabel(CCalKit& kit, const std::string& path, const std::string& text)
{
    if (!IsKitLabelText(text))
        return KitLabelResult::RefusedText;
    // The file first: a label the file did not take would be gone at the
    // next start.
    if (!path.empty() && !CCalKitFile::WriteKitLabel(path, text))
        return KitLabelResult::NotWritten;
    kit.SetName(text);
    return KitLabelResult::Set;
}

bool WriteStandardLabel(const CCalKit& kit, const std::string& path, int standard, const std::string& text)
{
    // This bound is the kit's current standard count, while the setters below accept a slot up to
    // kMaxStandards; a slot past the count is changed in memory only.
    if (standard < 0 || standard >= kit.GetStandardCount())
        return false;
    if (!path.empty())
        CCalKitFile::WriteStdLabel(path, standard, text);
    return true;
}

bool WriteStandardValue(const CCalKit& kit, const std::string& path, int standard, int kind, double value)
{
    if (standard < 0 || standard >= kit.GetStandardCount())
        return false;
    if (!path.empty())
        CCalKitFile::WriteStdValue(path, standard, kind, value);
    return true;
}

bool SetStandardValue(CCalKit& kit, const std::string& path, int s, int kind, double x)
{
    // NaN has to be refused here: its comparisons are false, so it would pass the range checks
    // below.
    if (s < 0 || s >= CCalKit::kMaxStandards || !std::isfinite(x))
        return false;
    switch (kind)
    {
    case kStdType:
        // The range is tested before the conversion to int, which is undefined for a double that
        // does not fit.
        if (x < kLowestType || x > kHighestType)
            return false;
        kit.SetStandardType(s, int(x));
        // The sub-class pages offer the standards of each kind the kit now has.
        kit.RecountClassKinds();
        break;
    case kStdC0:
    case kStdC0 + 1:
    case kStdC0 + 2:
    case kStdC0 + 3:
    case kStdC0 + 4:
    case kStdC0 + 5:
    case kStdC0 + 6:
    case kStdL3:
    {
        if (std::abs(x) > kMaxStandardValue)
            return false;
        using Setter = int (CCalKit::*)(int, double);
        // The order must follow the kind numbers from 83 to 90: kind 88 gives index 5, which is
        // SetL1.
        static const Setter setters[8] = {&CCalKit::SetC0, &CCalKit::SetC1, &CCalKit::SetC2, &CCalKit::SetC3,
                                          &CCalKit::SetL0, &CCalKit::SetL1, &CCalKit::SetL2, &CCalKit::SetL3};
        (kit.*setters[kind - kStdC0])(s, x);
        break;
    }
    case kStdOffsetDelay:
    case kStdOffsetZ0:
    case kStdOffsetLoss:
    case kStdArbImpedance:
        if (std::abs(x) > kMaxStandardValue)
            return false;
        if (kind == kStdOffsetDelay)
            kit.SetOffsetDelay(s, x);
        else if (kind == kStdOffsetZ0)
            kit.SetOffsetZ0(s, x);
        else if (kind == kStdOffsetLoss)
            kit.SetOffsetLoss(s, x);
        else
            kit.SetArbImpedance(s, x);
        break;
    case kStdFmin:
    case kStdFmax:
        if (x < 0 || x > kMaxStandardFrequency)
            return false;
        if (kind == kStdFmin)
            kit.SetFmin(s, x);
        else
            kit.SetFmax(s, x);
        break;
    // The thru length, kind 95, also ends here and is refused.
    default:
        return false;
    }
    // Refused values have returned by now, so only a value the kit has taken reaches the file.
    WriteStandardValue(kit, path, s, kind, x);
    return true;
}

bool SetStandardLabel(CCalKit& kit, const std::string& path, int standard, const std::string& text)
{
    if (standard < 0 || standard >= CCalKit::kMaxStandards || !IsKitLabelText(text))
        return false;
    kit.SetStandardLabel(standard, text);
    WriteStandardLabel(kit, path, standard, text);
    return true;
}
} // namespace ops
