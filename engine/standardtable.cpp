/*
 * Fills a fixed table of twelve standard records from a calibration kit and hands them out.
 * Standards are found by comparing labels, and LoadStandardTable must run before the records mean
 * anything; until then they are value-initialised.
 */
#include "engine/standardtable.h"

#include <array>
#include <string>

#include "calibration/calkit.h"

namespace
{
std::array<StandardRecord, 12> g_standardTable{};

const char* LabelOfKind(int kind)
{
    switch (kind)
    {
    case 1:
        return "Open";
    case 2:
        return "Short";
    case 3:
        return "Broadband";
    case 4:
        return "Thru";
    default:
        return "";
    }
}

int FindStandard(int gender, int kind, const CCalKit& kit)
{
    const std::string label = LabelOfKind(kind);
    const std::string sexed = label + (gender == 0 ? " -M-" : " -F-");
    for (int i = 0; i < CCalKit::kMaxStandards; ++i)
    {
        const std::string s = kit.GetStandardLabel(i);
        if (s == label || s == sexed)
            return i;
    }
    // Index 0 is also a real standard, so a caller cannot tell a missing label from a match at 0.
    return 0;
}
} // namespace

int FindKitStandard(int gender, int kind, CCalKit kit)
{
    return FindStandard(gender, kind, kit);
}

void LoadStandardTable(CCalKit kit)
{
    // Indexed by role. Record 8 has role 2, hence kind 3, "Broadband". Roles 2 and 3 share one
    // standard, as do 4 and 5, but the role still goes into the coefficient lookup.
    static constexpr int kKindOfRole[6] = {1, 2, 3, 3, 4, 4};
    for (int r = 0; r < 12; ++r)
    {
        const int role = r % 6;
        const int i = FindStandard(0, kKindOfRole[role], kit);
        StandardRecord& rec = g_standardTable[size_t(r)];
        kit.GetRoleCoefficients(i, role, rec.coef);
        rec.fmin = kit.GetFmin(i);
        rec.fmax = kit.GetFmax(i);
        rec.type = uint8_t(kit.GetStandardType(i));
        rec.offsetDelay = kit.GetOffsetDelay(i);
        rec.offsetLoss = kit.GetOffsetLoss(i);
        rec.offsetZ0 = kit.GetOffsetZ0(i);
    }
}

const StandardRecord* GetPortConfigRecords()
{
    return g_standardTable.data();
}

void GetPortConfigRecord(int i, CalParaStd& out)
{
    if (i < 0 || i >= 12)
        return;
    // Saved first because the assignment below overwrites the whole record.
    const uint8_t waveguide = out.waveguide;
    out = g_standardTable[size_t(i)];
    out.waveguide = waveguide;
}
