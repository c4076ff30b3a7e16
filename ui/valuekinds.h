#pragma once

#include <functional>

#include "ui/named.h"

// The value kinds by name: what the entry bar is editing. The numbers are
// also those the calibration kit files and the remote commands use.
enum class ValueKind
{
    StimulusStart = 0, // the Stimulus page
    StimulusStop = 1,
    StimulusCenter = 2,
    StimulusSpan = 3,
    ScalePerDivision = 4, // the Scale page
    Divisions = 5,
    RefPosition = 6,
    RefValue = 7,
    ElectricalDelay = 8,
    PhaseOffset = 9,
    GateStart = 12, // the Gating page
    GateStop = 13,
    GateCenter = 14,
    GateSpan = 15,
    VelocityFactor = 16, // the Time Domain pages
    TransformStart = 17,
    TransformStop = 18,
    TransformCenter = 19,
    TransformSpan = 20,
    ImpulseWidth = 21,
    KaiserBeta = 22,
    LimitStimulusOffset = 23, // the Limit Line Offsets page
    LimitResponseOffset = 24,
    RippleValueBand = 25,
    SystemZ0 = 26,
    Luminance = 27,
    IfBandwidth = 28, // the Average page
    AverageFactor = 29,
    SmoothingAperture = 30,
    Power = 31, // the Power page
    PowerSlope = 32,
    CwFrequency = 33,
    Points = 34,
    PowerPoints = 35,
    MeasDelay = 36,
    PeakExcursion = 37, // the marker search pages
    SearchStart = 38,
    MultipleSearchStart = 39,
    SearchStop = 40,
    MultipleSearchStop = 41,
    TargetValue = 42,
    MarkerStimulus = 43, // the graph's marker entry
    BandwidthValue = 44,
    TableCell = 45,  // a table column of no kind of its own
    PowerStart = 46, // the Power Range page
    PowerStop = 47,
    PowerCenter = 48,
    PowerSpan = 49,
    AnnotationX = 50,
    AnnotationY = 51,
    Port1Extension = 52, // the Port Extensions pages
    Port2Extension = 53,
    Loss1 = 54,
    Loss2 = 55,
    LossFrequency1 = 56,
    LossFrequency2 = 57,
    LossAtDc = 58,
    UnappliedFrequency = 63, // steps and completes like a frequency, applies nowhere
    StandardType = 82,       // a calibration standard's definition
    StandardC0 = 83,
    StandardC1 = 84,
    StandardC2 = 85,
    StandardC3 = 86,
    StandardL0 = 87,
    StandardL1 = 88,
    StandardL2 = 89,
    StandardL3 = 90,
    OffsetDelay = 91,
    OffsetZ0 = 92,
    OffsetLoss = 93,
    ArbImpedance = 94,
    ThruLength = 95,
    StandardFmin = 96,
    StandardFmax = 97,
    Port3Extension = 100,
    Port4Extension = 101,
    TableState = 103,  // the segment table's state column
    PortMatchC1 = 104, // the fixture simulator's port matching circuit
    PortMatchG1 = 105,
    PortMatchL1 = 106,
    PortMatchR1 = 107,
    PortMatchC2 = 108,
    PortMatchG2 = 109,
    PortMatchL2 = 110,
    PortMatchR2 = 111,
    DiffMatchC = 112, // differential matching
    DiffMatchG = 113,
    DiffMatchL = 114,
    DiffMatchR = 115,
    Port1Z0Real = 116, // port impedance conversion
    Port1Z0Imag = 117,
    Port2Z0Real = 118,
    Port2Z0Imag = 119,
    Port3Z0Real = 120,
    Port3Z0Imag = 121,
    Port4Z0Real = 122,
    Port4Z0Imag = 123,
    DiffZ0Port1Real = 124, // differential-mode impedance conversion
    DiffZ0Port1Imag = 125,
    DiffZ0Port2Real = 126,
    DiffZ0Port2Imag = 127,
    CmnZ0Port1Real = 128, // common-mode impedance conversion
    CmnZ0Port1Imag = 129,
    CmnZ0Port2Real = 130,
    CmnZ0Port2Imag = 131,
    TriggerDelay = 132,
};

// The value kind offset places after first, for kinds numbered in turn from a first one.
constexpr int ValueKindAt(ValueKind first, int offset) { return static_cast<int>(first) + offset; }

// The value kind of the setting being edited: it fixes the entry bar's
// title, unit keys, text format, spin stepping and where the value goes.
// User-interface thread only.
extern int g_ValueKind;

// Unit-key groups of the value kinds (what G, K, M, N, P and U mean).
enum class UnitGroup
{
    None,
    A, // frequency
    B, // small quantities
    C, // counts and levels
    D,
    E,
    F, // marker stimulus
    G,
};

struct ValueKindInfo
{
    int titleId;  // string number of the title, 0 when the page passes its own
    bool integer; // the setter takes the value truncated toward zero
    UnitGroup group;
    bool hasTarget; // applying the kind reaches a setter
};

ValueKindInfo GetValueKindInfo(int kind);
// Kinds whose text is shown as a plain number (divisions, reference position,
// point counts, annotation position).
bool IsPlainNumberKind(int kind);

// The letter a unit key gives in a group ('G', 'k', 'M', 'n', 'p', 'u', 'm'),
// or 0 when the key is no unit of the group's values. key is one of
// G K M N P U, either case.
char UnitGroupLetter(UnitGroup group, char key, bool timeDomainOn);
// The prefix's name for a unit letter ("giga" for 'G'), empty for others.
const char* UnitLetterName(char letter);

// Range rules for G, K and M when the kind's group did not take the key:
// the letter to apply, or 0 to leave the text alone. key is 'G', 'k' or 'M';
// toggleSet picks the large letter of the alternating row. row receives the
// rule that decided (1..10).
char RangeRuleLetter(double minimum, double maximum, double step, char key, bool toggleSet,
                     int minSourcePower, int* row = nullptr);

// Where applied values go: the pages register one setter per kind (the
// stimulus page's Start under 0, and so on). Kind 43, the marker entry, is
// registered by the graph windows.
using ValueSetter = std::function<void(double)>;
void SetValueKindSetter(Named<ValueKind> kind, ValueSetter setter);
// Calls the kind's setter (truncating integer kinds); false without one.
bool ApplyValueOfKind(Named<ValueKind> kind, double value);

// What the marker entry (kind 43) needs of the active trace and graph.
struct MarkerEntryContext
{
    bool referenceOn = false;     // the trace's reference marker is on
    int activeMarker = 1;         // 1..15, 16 the reference marker
    double referenceStimulus = 0; // Hz, or s in the time domain
    bool timeDomainOn = false;
    int timeDomainUnit = 0; // 1: distance
    double velocityFactor = 1;
};
// The stimulus a marker goes to for an entered value: with the reference
// marker on, an ordinary marker's value is an offset from the reference
// marker (its time turned into distance when the trace shows distance).
double MarkerEntryStimulus(double value, const MarkerEntryContext& context);
