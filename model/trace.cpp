/*
 * Holds the settings of a trace and keeps its title tags and average in step with them. Scale
 * settings are stored per format, so the current format index selects which entry the getters and
 * setters touch. Changing the format, or the parameter measured, calls SetAveraging(true), which
 * doubles as the restart of a running average. Names and tags are read and written under the name
 * lock, the averaging counters and tag under the averaging lock, while one-word settings are plain
 * atomic stores.
 */
#include "model/trace.h"

#include <algorithm>
#include <array>

#include "core/globals.h"
#include "core/siformat.h"
#include "core/utils.h"
#include "errcorr.h"
#include "model/timeaxis.h"

namespace
{
// Scale per division of a new trace, by format code (9 is never used). Every
// chart's full scale is 1 U, the linear polar chart's too; the impedance
// opens at 10 ohm per division around the system impedance, so that a
// matched port sits in the middle of the graph.
constexpr double kImpedancePerDiv = 10.0;
// Indexed by format code, so the order must follow TraceFormat and the unused code 9 still needs
// its entry to keep the chart formats after it aligned.
constexpr std::array<double, CTrace::kFormatCount> kDefaultScale{
    10.0, 1.0, 40.0, 100.0, 1e-8, 0.1, 0.2, 0.2, kImpedancePerDiv, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0};
constexpr double kDefaultSystemZ0 = 50.0;

bool NoFixture(int)
{
    return false;
}
// One query serves all traces. It starts as NoFixture and is never null, so callers invoke it
// without a check.
CTrace::FixtureQuery g_fixtureQuery = &NoFixture;

struct FormatKind
{
    const char* name;
    DisplayType displayType;
};
// Searched by name, not by index, so the unused code 9 has no row here and the table is one
// shorter than the scale table. The names must match the strings given to SetFormat exactly.
constexpr std::array<FormatKind, 17> kFormatKinds{{{"Log Mag", DisplayType::Rectangular},
                                                   {"SWR", DisplayType::Rectangular},
                                                   {"Phase", DisplayType::Rectangular},
                                                   {"Expand Phase", DisplayType::Rectangular},
                                                   {"Group Delay", DisplayType::Rectangular},
                                                   {"Lin Mag", DisplayType::Rectangular},
                                                   {"Real", DisplayType::Rectangular},
                                                   {"Imag", DisplayType::Rectangular},
                                                   {"Impedance", DisplayType::Rectangular},
                                                   {"Smith(Log)", DisplayType::Smith},
                                                   {"Smith(Lin)", DisplayType::Smith},
                                                   {"Smith(Re/Im)", DisplayType::Smith},
                                                   {"Smith(R+jX)", DisplayType::Smith},
                                                   {"Smith(G+jB)", DisplayType::Smith},
                                                   {"Polar(Log)", DisplayType::Polar},
                                                   {"Polar(Lin)", DisplayType::Polar},
                                                   {"Polar(Re/Im)", DisplayType::Polar}}};
} // namespace

void CTrace::SetFixtureQuery(FixtureQuery query)
{
    // A null query restores NoFixture, which keeps the pointer callable.
    g_fixtureQuery = query ? query : &NoFixture;
}

// Fills the scale settings for all formats at once, so a later format change finds usable values.
// With 10 divisions and the reference at position 5, the reference value lies mid-graph.
CTrace::CTrace(int channel, int trace) : m_nChannel(channel), m_nTrace(trace)
{
    m_nDivisions.fill(10);
    m_dRefValue.fill(0.0);
    m_dRefValue[size_t(TraceFormat::Swr)] = 1.0;
    // The system impedance is read once, here. At 50 ohm, 10 ohm per division and position 5, the
    // graph spans 0 to 100 ohm.
    m_dRefValue[size_t(TraceFormat::Impedance)] = g_pErrCorr ? g_pErrCorr->GetSystemZ0() : kDefaultSystemZ0;
    // Copied element by element because the members are atomics and the table holds plain doubles.
    std::copy(kDefaultScale.begin(), kDefaultScale.end(), m_dScalePerDiv.begin());
    m_nRefPosition.fill(5);
    // SWR cannot fall below 1, so its reference of 1 sits at position 0 and no divisions are spent
    // on values that cannot occur.
    m_nRefPosition[size_t(TraceFormat::Swr)] = 0;
}

CTrace::~CTrace() = default;

int CTrace::FormatIndex() const
{
    // The accessors below use this as an array index without a range check, so it must stay within
    // 0 to kFormatCount - 1.
    return m_nFormatIndex;
}

TraceFormat CTrace::GetFormatCode() const
{
    return TraceFormat(FormatIndex());
}

void CTrace::SetFormat(const std::string& name)
{
    // The comparison has to come before the new name is stored. SetAveraging(true) on a trace that
    // already averages sets its count back to 1.
    if (name != m_strFormat && m_bAveragingOn)
        SetAveraging(true);
    // An empty name selects Log Mag.
    const std::string format = name.empty() ? "Log Mag" : name;
    {
        std::lock_guard lock(m_nameLock);
        m_strFormat = format;
    }
    m_nFormatIndex = CUtils::GetFormatIndex(format);
    // A name that is not in the table leaves the display type as it was.
    for (const FormatKind& kind : kFormatKinds)
        if (format == kind.name)
            m_displayType = kind.displayType;
}

int CTrace::GetDivisions() const
{
    return m_nDivisions[size_t(FormatIndex())];
}
void CTrace::SetDivisions(int n)
{
    m_nDivisions[size_t(FormatIndex())] = n;
}
double CTrace::GetRefValue() const
{
    return m_dRefValue[size_t(FormatIndex())];
}
void CTrace::SetRefValue(double v)
{
    m_dRefValue[size_t(FormatIndex())] = v;
}
double CTrace::GetScalePerDiv() const
{
    return m_dScalePerDiv[size_t(FormatIndex())];
}
void CTrace::SetScalePerDiv(double v)
{
    m_dScalePerDiv[size_t(FormatIndex())] = v;
}
int CTrace::GetRefPosition() const
{
    return m_nRefPosition[size_t(FormatIndex())];
}
void CTrace::SetRefPosition(int v)
{
    m_nRefPosition[size_t(FormatIndex())] = v;
}

void CTrace::SetScale(double scalePerDiv, double refValue, int refPosition, int divisions)
{
    // The index is taken once, so the four values go to the same format even if the format changes
    // meanwhile.
    const size_t k = size_t(FormatIndex());
    m_dScalePerDiv[k] = scalePerDiv;
    m_dRefValue[k] = refValue;
    m_nRefPosition[k] = refPosition;
    m_nDivisions[k] = divisions;
}

bool CTrace::IsPolarOrSmith() const
{
    // Goes by the format code, not by m_displayType, which SetDisplayType can set independently.
    return IsChartFormat(GetFormatCode());
}

int CTrace::IsLimitLineShown() const
{
    // Chart formats report 0 here, but the stored flag is kept and counts again after a return to
    // a rectangular format.
    return IsPolarOrSmith() ? 0 : m_bLimitLineShown.load();
}

int CTrace::IsRippleLineShown() const
{
    return IsPolarOrSmith() ? 0 : m_bRippleLineShown.load();
}

std::string CTrace::GetParameterName() const
{
    // Both the flag and the channel's fixture simulator must be on for the balanced name to apply.
    // This is settled before locking, since the name lock is held only for the string itself.
    const bool balanced = m_bBalanced && g_fixtureQuery(m_nChannel);
    std::lock_guard lock(m_nameLock);
    return balanced ? m_strBalancedParameter : m_strParameter;
}

void CTrace::SetParameterName(const std::string& name)
{
    // The new name goes to whichever parameter is in effect now; the other name keeps its value.
    const bool balanced = m_bBalanced && g_fixtureQuery(m_nChannel);
    std::string& target = balanced ? m_strBalancedParameter : m_strParameter;
    bool changed = false;
    {
        // The lock covers only the comparison and is released before SetAveraging takes the
        // averaging lock, because the name lock is taken last.
        std::lock_guard lock(m_nameLock);
        changed = name != target;
    }
    if (changed && m_bAveragingOn)
        SetAveraging(true);
    std::lock_guard lock(m_nameLock);
    target = name;
}

std::string CTrace::GetBalancedParameterName() const
{
    std::lock_guard lock(m_nameLock);
    return m_strBalancedParameter;
}

// A changed balanced name or balanced flag can change what the trace
// measures; its average then starts again, as with a new parameter name.
void CTrace::SetBalancedParameterName(const std::string& name)
{
    // While the balanced name is not in effect, a new one is stored without disturbing the
    // average.
    const bool measured = m_bBalanced && g_fixtureQuery(m_nChannel);
    bool changed = false;
    {
        std::lock_guard lock(m_nameLock);
        changed = name != m_strBalancedParameter;
        m_strBalancedParameter = name;
    }
    if (changed && measured && m_bAveragingOn)
        SetAveraging(true);
}

void CTrace::SetBalanced(int on)
{
    // Comparing the effective names catches only real changes. With the fixture on, S11 becoming
    // Sdd11 restarts the average; with it off, the name stays S11 and the average runs on.
    const std::string before = GetParameterName();
    m_bBalanced = on;
    if (m_bAveragingOn && GetParameterName() != before)
        SetAveraging(true);
}

void CTrace::SetDisplayMode(int mode)
{
    // The mode is stored even outside 0 to 3, but the tag then keeps its previous text.
    m_nDisplayMode = mode;
    static const std::array<const char*, 4> kTags{"", "[M]", "[D&&M]", "[OFF]"};
    if (mode >= 0 && mode < 4)
    {
        std::lock_guard lock(m_nameLock);
        m_strDisplayModeTag = kTags[size_t(mode)];
    }
}

void CTrace::SetMathOperation(int op)
{
    // Handled like the display mode: a code outside 0 to 4 is stored without touching the tag.
    // Code 4, the initial one, has an empty tag.
    m_nMathOperation = op;
    static const std::array<const char*, 5> kTags{"[D/M]", "[D*M]", "[D-M]", "[D+M]", ""};
    if (op >= 0 && op < 5)
    {
        std::lock_guard lock(m_nameLock);
        m_strMathTag = kTags[size_t(op)];
    }
}

// Switches averaging on or off and in both cases resets the progress to the first sweep. The
// factor stays, so with a factor of 16 the tag reads [Avg1/16] after a restart.
void CTrace::SetAveraging(bool on)
{
    std::lock_guard lock(m_averagingLock);
    m_bAveragingArmed = false;
    m_bAveragingFirstSweep = true;
    m_nAveragingCount = 1;
    m_bAveragingOn = on ? 1 : 0;
    if (on)
        SetAveragingTag();
    else
        m_strAveragingTag.clear();
}

void CTrace::SetAveragingTag()
{
    m_strAveragingTag = "[Avg" + std::to_string(m_nAveragingCount) + "/" + std::to_string(m_nAveragingFactor) + "]";
}

void CTrace::RestartAveraging(int factor, bool force)
{
    std::lock_guard lock(m_averagingLock);
    const int points = GetPointCount();
    // A new factor or point count makes the accumulated average unusable. Going from 201 to 401
    // points restarts it even when the factor is unchanged and force is false.
    const bool restart = factor != m_nAveragingFactor || m_nAveragingPoints != points || force;
    if (restart)
    {
        m_bAveragingArmed = false;
        m_bAveragingFirstSweep = true;
        m_nAveragingCount = 1;
    }
    // Remembered also without a restart, as the next call compares against these. They must be set
    // before the tag below, which prints the factor.
    m_nAveragingPoints = points;
    m_nAveragingFactor = factor;
    // A trace that averages shows its restart at once, also when no sweep follows.
    if (restart && m_bAveragingOn)
        SetAveragingTag();
}

int CTrace::GetAveragingFactor() const
{
    std::lock_guard lock(m_averagingLock);
    return m_nAveragingFactor;
}

int CTrace::GetAveragingCount() const
{
    std::lock_guard lock(m_averagingLock);
    return m_nAveragingCount;
}

std::string CTrace::GetAveragingTag() const
{
    std::lock_guard lock(m_averagingLock);
    return m_strAveragingTag;
}

void CTrace::SetSmoothingOn(bool on)
{
    m_bSmoothingOn = on ? 1 : 0;
    std::lock_guard lock(m_nameLock);
    m_strSmoothTag = on ? "[Smo]" : "";
}

void CTrace::SetTimeDomainOn(bool on)
{
    m_bTimeDomainOn = on ? 1 : 0;
    // Switching the time domain on turns the markers' multiple ranges off; switching it off again
    // does not bring them back.
    if (on)
        m_markers.SetMultipleRangesOn(0);
}

void CTrace::SetTimeDomainRange(double start, double stop, double center, double span)
{
    // The values are stored as given, so the caller keeps both pairs consistent: start -1e-8 and
    // stop 1e-8 go with center 0 and span 2e-8.
    m_dTdStart = start;
    m_dTdStop = stop;
    m_dTdCenter = center;
    m_dTdSpan = span;
}

void CTrace::GetTimeDomainRange(double& start, double& stop, double& center, double& span) const
{
    start = m_dTdStart;
    stop = m_dTdStop;
    center = m_dTdCenter;
    span = m_dTdSpan;
}

void CTrace::SetGateRange(double start, double stop, double center, double span)
{
    // As with the time-domain range, center and span are not derived from start and stop here.
    m_dGateStart = start;
    m_dGateStop = stop;
    m_dGateCenter = center;
    m_dGateSpan = span;
}

void CTrace::GetGateRange(double& start, double& stop, double& center, double& span) const
{
    start = m_dGateStart;
    stop = m_dGateStop;
    center = m_dGateCenter;
    span = m_dGateSpan;
}

void CTrace::SetTimeDomainPoints(int n)
{
    // With the time domain off, the call changes neither the point count nor the axis.
    if (!m_bTimeDomainOn)
        return;
    SetPointCount(n);
    RebuildTimeDomainAxis(n);
}

void CTrace::GetTimeDomainRangeText(std::string& start, std::string& stop) const
{
    start = TimeAxisText(*this, m_dTdStart);
    stop = TimeAxisText(*this, m_dTdStop);
}

void CTrace::GetSearchRangeState(int& on, int& linesShown) const
{
    // Two separate flags: SetSearchRangeFlags can leave the range on with its lines hidden, while
    // SetSearchRangeState sets both alike.
    on = m_bSearchRangeOn;
    linesShown = m_bSearchRangeLinesShown;
}
