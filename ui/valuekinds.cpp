#include "ui/valuekinds.h"

#include <cctype>
#include <cmath>
#include <map>

#include "errcorr.h"

int g_ValueKind = int(ValueKind::StimulusStart);

namespace
{
struct Row
{
    int first;
    int last;
    int titleId; // of the first kind; consecutive kinds take consecutive ids where marked
    bool consecutiveTitles;
    bool integer;
    UnitGroup group;
};

using G = UnitGroup;
constexpr Row kRows[] = {
    {0, 3, 208, true, false, G::A},        {4, 4, 159, false, false, G::B},
    {5, 5, 162, false, true, G::C},        {6, 6, 163, false, true, G::D},
    {7, 7, 164, false, false, G::B},       {8, 8, 165, false, false, G::B},
    {9, 9, 166, false, false, G::B},       {12, 15, 214, true, false, G::B},
    {16, 16, 555, false, false, G::E},     {17, 20, 561, true, false, G::B},
    {21, 21, 559, false, false, G::None},  {22, 22, 560, false, false, G::None},
    {23, 23, 322, false, false, G::None},  {24, 24, 323, false, false, G::None},
    {25, 25, 580, false, true, G::None},   {26, 26, 190, false, false, G::None},
    {27, 27, 0, false, true, G::C},        {28, 28, 181, false, false, G::D},
    {29, 29, 183, false, true, G::C},      {30, 30, 185, false, false, G::E},
    {31, 31, 212, false, false, G::E},     {32, 32, 218, false, false, G::C},
    {33, 33, 219, false, false, G::A},     {34, 34, 225, false, true, G::C},
    {35, 35, 862, false, true, G::C},      {36, 36, 226, false, false, G::B},
    {37, 37, 265, false, false, G::B},     {38, 39, 535, false, false, G::A},
    {40, 41, 536, false, false, G::A},     {42, 42, 274, false, false, G::B},
    {43, 43, 0, false, false, G::F},       {44, 44, 286, false, false, G::B},
    {46, 49, 208, true, false, G::C},      {50, 50, 299, false, true, G::C},
    {51, 51, 300, false, true, G::C},      {52, 53, 506, true, false, G::B},
    {54, 54, 509, false, false, G::G},     {55, 55, 510, false, false, G::G},
    {56, 57, 511, true, false, G::None},   {58, 58, 513, false, false, G::None},
    {83, 90, 0, false, false, G::None},    {91, 91, 0, false, false, G::B},
    {92, 97, 0, false, false, G::None},    {100, 101, 666, true, false, G::B},
    {104, 111, 718, true, false, G::B},    {112, 115, 0, false, false, G::B},
    {116, 119, 727, true, false, G::None}, {120, 123, 774, true, false, G::None},
    {124, 131, 0, false, false, G::None},  {132, 132, 561, false, true, G::None},
};

std::map<int, ValueSetter>& Setters()
{
    static std::map<int, ValueSetter> setters;
    return setters;
}
} // namespace

ValueKindInfo GetValueKindInfo(int kind)
{
    for (const Row& row : kRows)
    {
        if (kind < row.first || kind > row.last)
            continue;
        const int title = row.titleId == 0 ? 0 : row.titleId + (row.consecutiveTitles ? kind - row.first : 0);
        return {title, row.integer, row.group, true};
    }
    // Kind 63 steps and completes like a frequency but applies nowhere.
    if (kind == 63)
        return {0, false, UnitGroup::A, false};
    return {0, false, UnitGroup::None, false};
}

bool IsPlainNumberKind(int kind)
{
    return kind == 5 || kind == 6 || kind == 34 || kind == 35 || kind == 50 || kind == 51;
}

char UnitGroupLetter(UnitGroup group, char key, bool timeDomainOn)
{
    const char k = char(std::toupper(static_cast<unsigned char>(key)));
    // Small quantities (seconds, farads, henries, ohms) take the SI letters
    // as typed; M is milli there, as it is mega for a frequency.
    auto small = [k] {
        return k == 'K' ? 'k' : k == 'M' ? 'm' : k == 'N' ? 'n' : k == 'P' ? 'p' : k == 'U' ? 'u' : 0;
    };
    switch (group)
    {
    case UnitGroup::A:
        return k == 'G' ? 'G' : k == 'K' ? 'k' : k == 'M' ? 'M' : 0;
    case UnitGroup::B:
        return small();
    case UnitGroup::D:
        return k == 'G' || k == 'M' ? 'M' : k == 'K' ? 'k' : 0;
    case UnitGroup::E:
        return k == 'K' ? 'm' : 0;
    case UnitGroup::F:
        // A time-domain marker stands at a time: no kiloseconds.
        if (timeDomainOn)
            return k == 'K' ? 0 : small();
        return k == 'G' ? 'G' : k == 'K' ? 'k' : k == 'M' ? 'M' : 0;
    case UnitGroup::G:
        return k == 'G' ? 'G' : k == 'K' ? 'm' : k == 'M' ? 'M' : 0;
    case UnitGroup::C:
    case UnitGroup::None:
    default:
        return 0;
    }
}

const char* UnitLetterName(char letter)
{
    switch (letter)
    {
    case 'G':
        return "giga";
    case 'M':
        return "mega";
    case 'k':
        return "kilo";
    case 'm':
        return "milli";
    case 'u':
        return "micro";
    case 'n':
        return "nano";
    case 'p':
        return "pico";
    default:
        return "";
    }
}

char RangeRuleLetter(double minimum, double maximum, double step, char key, bool toggleSet,
                     int minSourcePower, int* row)
{
    const char large = key == 'G' ? 'G' : key == 'M' ? 'M' : 'k';
    const char small = key == 'G' ? 'n' : key == 'M' ? 'u' : 'm';
    const double limit = key == 'G' ? 1e9 : key == 'M' ? 1e6 : 1000;
    auto decide = [&](int r, char letter)
    {
        if (row)
            *row = r;
        return letter;
    };
    if (minimum >= -360 && maximum <= 360 && step == 1)
        return decide(1, 0);
    if (minimum >= -10 && maximum <= 10 && step == 1e-12)
        return decide(2, small);
    if (minimum >= 0 && maximum <= 0.3 && step == 5e-6)
        return decide(3, key == 'G' ? 0 : small);
    if (minimum >= minSourcePower && maximum <= 10 && step == 0.05)
        return decide(4, 0);
    if (minimum >= -2 && maximum <= 2 && step == 0.1)
        return decide(5, 0);
    if (minimum >= 1 && maximum >= limit)
        return decide(6, large);
    if (minimum <= -limit)
        return decide(7, large);
    if (minimum >= 1 && maximum < limit)
        return decide(8, 0);
    if (minimum >= 0 && maximum < 1)
        return decide(9, small);
    return decide(10, toggleSet ? large : small);
}

void SetValueKindSetter(Named<ValueKind> named, ValueSetter setter)
{
    const int kind = named.value;
    if (setter)
        Setters()[kind] = std::move(setter);
    else
        Setters().erase(kind);
}

bool ApplyValueOfKind(Named<ValueKind> named, double value)
{
    const int kind = named.value;
    const ValueKindInfo info = GetValueKindInfo(kind);
    if (!info.hasTarget)
        return false;
    const auto it = Setters().find(kind);
    if (it == Setters().end())
        return false;
    const auto setter = it->second;
    setter(info.integer ? std::trunc(value) : value);
    return true;
}

double MarkerEntryStimulus(double value, const MarkerEntryContext& context)
{
    if (!context.referenceOn || context.activeMarker >= 16)
        return value;
    double reference = context.referenceStimulus;
    if (context.timeDomainOn && context.timeDomainUnit == 1)
        reference = CErrCorr().TDTFTime2Distance(reference * 1e9, context.velocityFactor);
    return value + reference;
}
