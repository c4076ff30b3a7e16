/*
 * Stores one calibration kit and gives index-checked access to its classes and standards.
 * Accessors check an index against the fixed array sizes, while the scans by type stop at the
 * standard count, so data above the count is kept but not found. The counters per type group are a
 * separate tally: setting a type or the count leaves them as they were until RecountClassKinds
 * runs.
 */
#include "calibration/calkit.h"

#include <algorithm>

namespace
{
const CCalKit::Standard kDefaultStandard{};
}

int CCalKit::SetStandardCount(int n)
{
    // The count bounds every scan of the standards; it never names more than the kit holds.
    m_nStandardCount = std::clamp(n, 0, kMaxStandards);
    // The caller gets back the number asked for, not the one stored: after SetStandardCount(25)
    // the return is 25 and GetStandardCount() gives 20.
    return n;
}

int CCalKit::SetClassCount(int n)
{
    m_nClassCount = std::clamp(n, 0, kMaxClasses);
    return n;
}

std::string CCalKit::GetClassName(int i) const
{
    return i >= 0 && i < kMaxClasses ? m_strClassKey[size_t(i)] : std::string();
}

int CCalKit::SetClassName(int i, const std::string& key)
{
    if (i >= 0 && i < kMaxClasses)
        m_strClassKey[size_t(i)] = key;
    return i;
}

std::string CCalKit::GetClassValue(int i) const
{
    return i >= 0 && i < kMaxClasses ? m_strClassValue[size_t(i)] : std::string();
}

int CCalKit::SetClassValue(int i, const std::string& value)
{
    if (i >= 0 && i < kMaxClasses)
        m_strClassValue[size_t(i)] = value;
    return i;
}

// Each use defines one getter and one setter. GetFmax(20) reads kDefaultStandard and gives 999e9,
// GetStandardType(-1) gives kTypeNone. The setter returns i either way, so its result does not
// tell whether the value was stored.
#define ORVIX_KIT_FIELD(Get, Set, Type, member)                                                              \
    Type CCalKit::Get(int i) const                                                                           \
    {                                                                                                        \
        return InRange(i) ? m_std[size_t(i)].member : kDefaultStandard.member;                               \
    }                                                                                                        \
    int CCalKit::Set(int i, Type v)                                                                          \
    {                                                                                                        \
        if (InRange(i))                                                                                      \
            m_std[size_t(i)].member = v;                                                                     \
        return i;                                                                                            \
    }

ORVIX_KIT_FIELD(GetStandardNo, SetStandardNo, int, no)
ORVIX_KIT_FIELD(GetStandardType, SetStandardType, int, stdType)
ORVIX_KIT_FIELD(GetFmin, SetFmin, double, fmin)
ORVIX_KIT_FIELD(GetFmax, SetFmax, double, fmax)
ORVIX_KIT_FIELD(GetOffsetDelay, SetOffsetDelay, double, offsetDelay)
ORVIX_KIT_FIELD(GetOffsetZ0, SetOffsetZ0, double, offsetZ0)
ORVIX_KIT_FIELD(GetOffsetLoss, SetOffsetLoss, double, offsetLoss)
ORVIX_KIT_FIELD(GetArbImpedance, SetArbImpedance, double, arbImpedance)
ORVIX_KIT_FIELD(GetMedia, SetMedia, int, media)
ORVIX_KIT_FIELD(GetLengthType, SetLengthType, int, lengthType)
#undef ORVIX_KIT_FIELD

std::string CCalKit::GetStandardLabel(int i) const
{
    return InRange(i) ? m_std[size_t(i)].label : kDefaultStandard.label;
}

int CCalKit::SetStandardLabel(int i, const std::string& label)
{
    if (InRange(i))
        m_std[size_t(i)].label = label;
    return i;
}

double CCalKit::Coefficient(int i, bool inductance, int k) const
{
    if (!InRange(i))
        return 0;
    // Only i is checked here; k indexes a four-element array and must be 0..3, as the C0..C3 and
    // L0..L3 accessors pass it.
    return inductance ? m_std[size_t(i)].l[k] : m_std[size_t(i)].c[k];
}

int CCalKit::SetCoefficient(int i, bool inductance, int k, double v)
{
    // Both arrays are double[4], so the conditional yields the array itself and the store reaches
    // the kit, not a copy.
    if (InRange(i))
        (inductance ? m_std[size_t(i)].l : m_std[size_t(i)].c)[k] = v;
    return i;
}

void CCalKit::GetRoleCoefficients(int i, int role, double coef[4]) const
{
    for (int k = 0; k < 4; ++k)
        coef[k] = role == 0 || role == 1 ? Coefficient(i, role == 1, k) : 0.0;
}

int CCalKit::FindStandardOfType(int type) const
{
    // With a count of 2, an open held at index 2 is not found. Among several of a type the lowest
    // index wins.
    for (int i = 0; i < m_nStandardCount; ++i)
        if (m_std[size_t(i)].stdType == type)
            return i;
    return -1;
}

void CCalKit::RecountClassKinds()
{
    // Cleared first, so that repeated calls do not add up. Standards of type kTypeNone enter no
    // counter.
    m_nClassKindCount = {};
    for (int i = 0; i < m_nStandardCount; ++i)
        if (const int kind = ClassKindOfType(m_std[size_t(i)].stdType); kind >= 0)
            ++m_nClassKindCount[size_t(kind)];
}

int CCalKit::ClassKindOfType(int type)
{
    switch (type)
    {
    case kTypeOpen:
        return 0;
    case kTypeShort:
        return 1;
    case kTypeLoad:
        return 2;
    case kTypeThru:
    case kTypeUnknownThru:
        return 3;
    // Both thru types share counter 3, so type 5 lands in counter 4; a type code cannot index the
    // counters directly.
    case kTypeArbitrary:
        return 4;
    default:
        return -1;
    }
}
