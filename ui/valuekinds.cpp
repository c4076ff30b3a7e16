/*
 * One table gives each value kind's title, unit group and whether it is integer, and one map holds
 * the setters that pages register. ApplyValueOfKind consults the table first, then the map, and
 * hands the value on, truncated for integer kinds. Unit keys become prefix letters by the kind's
 * group in UnitGroupLetter, or by the limits and step of the value in RangeRuleLetter.
 * MarkerEntryStimulus stands apart: it turns an entered marker value into an absolute position and
 * touches neither table nor map.
 */
#include "ui/valuekinds.h"

#include <cctype>
#include <cmath>
#include <map>

#include "core/stringids.h"
#include "errcorr.h"

int g_ValueKind = int(ValueKind::StimulusStart);

namespace
{
// No title of its own: the page passes the entry bar's title.
constexpr StringId kOwnTitle = StringId{};

// One run of neighbouring kinds, both ends included, that share a unit group and the integer flag.
struct Row
{
    ValueKind first;
    ValueKind last;
    StringId title; // of the first kind; consecutive kinds take consecutive ids where marked
    bool consecutiveTitles;
    bool integer;
    UnitGroup group;
};

using G = UnitGroup;
// The ranges must not overlap, as the first row that holds a kind wins. Kinds in no row, such as
// TableCell, StandardType and TableState, have no target, so a setter registered for one of them
// is not called.
constexpr Row kRows[] = {
    {ValueKind::StimulusStart, ValueKind::StimulusSpan, StringId::Start, true, false, G::A},
    {ValueKind::ScalePerDivision, ValueKind::ScalePerDivision, StringId::ScalePerDivision, false, false,
     G::B},
    {ValueKind::Divisions, ValueKind::Divisions, StringId::Divisions, false, true, G::C},
    {ValueKind::RefPosition, ValueKind::RefPosition, StringId::RefPosition, false, true, G::D},
    {ValueKind::RefValue, ValueKind::RefValue, StringId::RefValue, false, false, G::B},
    {ValueKind::ElectricalDelay, ValueKind::ElectricalDelay, StringId::ElectricalDelay, false, false, G::B},
    {ValueKind::PhaseOffset, ValueKind::PhaseOffset, StringId::PhaseOffset, false, false, G::B},
    {ValueKind::GateStart, ValueKind::GateSpan, StringId::GateStart, true, false, G::B},
    {ValueKind::VelocityFactor, ValueKind::VelocityFactor, StringId::VelocityFactor, false, false, G::E},
    {ValueKind::TransformStart, ValueKind::TransformSpan, StringId::TransformStart, true, false, G::B},
    {ValueKind::ImpulseWidth, ValueKind::ImpulseWidth, StringId::ImpulseWidth, false, false, G::None},
    {ValueKind::KaiserBeta, ValueKind::KaiserBeta, StringId::KiserBeta, false, false, G::None},
    {ValueKind::LimitStimulusOffset, ValueKind::LimitStimulusOffset, StringId::StimulusOffset, false, false,
     G::None},
    {ValueKind::LimitResponseOffset, ValueKind::LimitResponseOffset, StringId::ResponseOffset, false, false,
     G::None},
    {ValueKind::RippleValueBand, ValueKind::RippleValueBand, StringId::RippleValueBand, false, true, G::None},
    {ValueKind::SystemZ0, ValueKind::SystemZ0, StringId::SystemZ0, false, false, G::None},
    {ValueKind::Luminance, ValueKind::Luminance, kOwnTitle, false, true, G::C},
    {ValueKind::IfBandwidth, ValueKind::IfBandwidth, StringId::IFBandwidth, false, false, G::D},
    {ValueKind::AverageFactor, ValueKind::AverageFactor, StringId::AvgFactor, false, true, G::C},
    {ValueKind::SmoothingAperture, ValueKind::SmoothingAperture, StringId::SmoAperture, false, false, G::E},
    {ValueKind::Power, ValueKind::Power, StringId::Power, false, false, G::E},
    {ValueKind::PowerSlope, ValueKind::PowerSlope, StringId::SlopeData, false, false, G::C},
    {ValueKind::CwFrequency, ValueKind::CwFrequency, StringId::CWFreq, false, false, G::A},
    {ValueKind::Points, ValueKind::Points, StringId::Points, false, true, G::C},
    {ValueKind::PowerPoints, ValueKind::PowerPoints, StringId::PowerPoint, false, true, G::C},
    {ValueKind::MeasDelay, ValueKind::MeasDelay, StringId::MeasDelay, false, false, G::B},
    {ValueKind::PeakExcursion, ValueKind::PeakExcursion, StringId::PeakExcursion, false, false, G::B},
    {ValueKind::SearchStart, ValueKind::MultipleSearchStart, StringId::SearchStart, false, false, G::A},
    {ValueKind::SearchStop, ValueKind::MultipleSearchStop, StringId::SearchStop, false, false, G::A},
    {ValueKind::TargetValue, ValueKind::TargetValue, StringId::TargetValue, false, false, G::B},
    {ValueKind::MarkerStimulus, ValueKind::MarkerStimulus, kOwnTitle, false, false, G::F},
    {ValueKind::BandwidthValue, ValueKind::BandwidthValue, StringId::BandwidthValue, false, false, G::B},
    {ValueKind::PowerStart, ValueKind::PowerSpan, StringId::Start, true, false, G::C},
    {ValueKind::AnnotationX, ValueKind::AnnotationX, StringId::DataXPosition, false, true, G::C},
    {ValueKind::AnnotationY, ValueKind::AnnotationY, StringId::DataYPosition, false, true, G::C},
    {ValueKind::Port1Extension, ValueKind::Port2Extension, StringId::ExtensionsPort1, true, false, G::B},
    {ValueKind::Loss1, ValueKind::Loss1, StringId::Loss1, false, false, G::G},
    {ValueKind::Loss2, ValueKind::Loss2, StringId::Loss2, false, false, G::G},
    {ValueKind::LossFrequency1, ValueKind::LossFrequency2, StringId::Freq1, true, false, G::None},
    {ValueKind::LossAtDc, ValueKind::LossAtDc, StringId::LossAtDC, false, false, G::None},
    {ValueKind::StandardC0, ValueKind::StandardL3, kOwnTitle, false, false, G::None},
    {ValueKind::OffsetDelay, ValueKind::OffsetDelay, kOwnTitle, false, false, G::B},
    {ValueKind::OffsetZ0, ValueKind::StandardFmax, kOwnTitle, false, false, G::None},
    {ValueKind::Port3Extension, ValueKind::Port4Extension, StringId::ExtensionsPort3, true, false, G::B},
    {ValueKind::PortMatchC1, ValueKind::PortMatchR2, StringId::CC1, true, false, G::B},
    {ValueKind::DiffMatchC, ValueKind::DiffMatchR, kOwnTitle, false, false, G::B},
    {ValueKind::Port1Z0Real, ValueKind::Port2Z0Imag, StringId::Port1Z0Real, true, false, G::None},
    {ValueKind::Port3Z0Real, ValueKind::Port4Z0Imag, StringId::Port3Z0Real, true, false, G::None},
    {ValueKind::DiffZ0Port1Real, ValueKind::CmnZ0Port2Imag, kOwnTitle, false, false, G::None},
    {ValueKind::TriggerDelay, ValueKind::TriggerDelay, StringId::TransformStart, false, true, G::None},
};

// The map is built on the first call, so a setter can be registered even while other globals are
// still being initialised.
std::map<int, ValueSetter>& Setters()
{
    static std::map<int, ValueSetter> setters;
    return setters;
}
} // namespace

// A linear search of the table. A kind with a row reports a target whether or not a setter is
// registered yet; ApplyValueOfKind checks that separately.
ValueKindInfo GetValueKindInfo(int kind)
{
    for (const Row& row : kRows)
    {
        if (kind < int(row.first) || kind > int(row.last))
            continue;
        // GateCenter (14) lies in the row that begins at GateStart (12), so its title is the one 2
        // places after GateStart's. Without the consecutive mark the whole row shares one title,
        // as SearchStart and MultipleSearchStart do.
        const int title = row.title == kOwnTitle
                              ? 0
                              : StringIdAt(row.title, row.consecutiveTitles ? kind - int(row.first) : 0);
        return {title, row.integer, row.group, true};
    }
    // It steps and completes like a frequency but applies nowhere.
    if (kind == int(ValueKind::UnappliedFrequency))
        return {0, false, UnitGroup::A, false};
    return {0, false, UnitGroup::None, false};
}

// Narrower than the table's integer flag: Luminance, AverageFactor, RippleValueBand and
// TriggerDelay are truncated when applied but are not listed here.
bool IsPlainNumberKind(int kind)
{
    switch (ValueKind(kind))
    {
    case ValueKind::Divisions:
    case ValueKind::RefPosition:
    case ValueKind::Points:
    case ValueKind::PowerPoints:
    case ValueKind::AnnotationX:
    case ValueKind::AnnotationY:
        return true;
    default:
        return false;
    }
}

char UnitGroupLetter(UnitGroup group, char key, bool timeDomainOn)
{
    // The cast keeps toupper within its domain where char is signed and the key is negative.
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
        // G and M both give mega here, so the G key on an IF bandwidth does not mean giga.
        return k == 'G' || k == 'M' ? 'M' : k == 'K' ? 'k' : 0;
    case UnitGroup::E:
        // K is the one key taken, and it means milli, not kilo.
        return k == 'K' ? 'm' : 0;
    case UnitGroup::F:
        // A time-domain marker stands at a time: no kiloseconds.
        if (timeDomainOn)
            return k == 'K' ? 0 : small();
        return k == 'G' ? 'G' : k == 'K' ? 'k' : k == 'M' ? 'M' : 0;
    // K is milli here too, while G and M keep their large meanings.
    case UnitGroup::G:
        return k == 'G' ? 'G' : k == 'K' ? 'm' : k == 'M' ? 'M' : 0;
    // No key belongs to these groups; the 0 tells the caller that the group did not take it.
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

// The rules are tried in order and the first match decides, so the narrow ones that also test the
// step must stay ahead of the general ones. Steps are compared exactly: a step that was computed
// and differs in its last bit from the literal falls through to a later rule.
char RangeRuleLetter(double minimum, double maximum, double step, char key, bool toggleSet,
                     int minSourcePower, int* row)
{
    // Only capital G and M are told apart; any other key is treated as k.
    const char large = key == 'G' ? 'G' : key == 'M' ? 'M' : 'k';
    const char small = key == 'G' ? 'n' : key == 'M' ? 'u' : 'm';
    // The size of one large unit: a range must reach it before the large letter makes sense.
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
    // G has no letter in this rule, though K still gives milli and M micro.
    if (minimum >= 0 && maximum <= 0.3 && step == 5e-6)
        return decide(3, key == 'G' ? 0 : small);
    if (minimum >= minSourcePower && maximum <= 10 && step == 0.05)
        return decide(4, 0);
    if (minimum >= -2 && maximum <= 2 && step == 0.1)
        return decide(5, 0);
    // For a range of 3e5 to 5e6, key M has limit 1e6 and gives 'M' here; key G has limit 1e9,
    // fails here and ends at rule 8 with no letter.
    if (minimum >= 1 && maximum >= limit)
        return decide(6, large);
    // Only the minimum counts here: -5000 gives 'k' for key k, but for key M it is short of -1e6
    // and falls to rule 10.
    if (minimum <= -limit)
        return decide(7, large);
    if (minimum >= 1 && maximum < limit)
        return decide(8, 0);
    if (minimum >= 0 && maximum < 1)
        return decide(9, small);
    // Ranges that suit both sizes end here, such as 0 to 500 in steps of 0.5: key k gives 'k' with
    // toggleSet and 'm' without.
    return decide(10, toggleSet ? large : small);
}

// A later setter replaces the earlier one, and an empty one removes the entry. The map thus holds
// no empty function, which lets ApplyValueOfKind call what it finds without a test.
void SetValueKindSetter(Named<ValueKind> named, ValueSetter setter)
{
    const int kind = named.value;
    if (setter)
        Setters()[kind] = std::move(setter);
    else
        Setters().erase(kind);
}

// True means that a setter was called, not that it accepted the value, since setters return
// nothing.
bool ApplyValueOfKind(Named<ValueKind> named, double value)
{
    const int kind = named.value;
    const ValueKindInfo info = GetValueKindInfo(kind);
    if (!info.hasTarget)
        return false;
    const auto it = Setters().find(kind);
    if (it == Setters().end())
        return false;
    // A copy, so that a setter which replaces or removes its own registration does not destroy the
    // function while it runs.
    const auto setter = it->second;
    // Truncation drops the fraction on both sides of zero: 201.9 becomes 201 and -2.7 becomes -2.
    setter(info.integer ? std::trunc(value) : value);
    return true;
}

double MarkerEntryStimulus(double value, const MarkerEntryContext& context)
{
    // The reference marker itself (16) is placed absolutely, as an offset from itself would have
    // no meaning.
    if (!context.referenceOn || context.activeMarker >= 16)
        return value;
    double reference = context.referenceStimulus;
    // The entered value is already a distance, so the reference must become one before the two are
    // added. The time is passed in nanoseconds: 5e-9 s goes in as 5.
    if (context.timeDomainOn && context.timeDomainUnit == 1)
        reference = CErrCorr().TDTFTime2Distance(reference * 1e9, context.velocityFactor);
    // With the reference at 1e9 Hz, an entry of 2e6 gives 1.002e9; a negative entry lands below
    // the reference.
    return value + reference;
}
