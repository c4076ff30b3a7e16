#pragma once

#include <functional>

// The value kind of the setting being edited: it fixes the entry bar's
// title, unit keys, text format, spin stepping and where the value goes.
// User-interface thread only.
extern int g_ValueKind;

// The instrument's module-type code; from 1000 up the unit keys of small
// quantities take their second layout.
extern int g_ModuleType;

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
// Kinds whose text is shown as a plain number (5, 6, 34, 35, 50, 51).
bool IsPlainNumberKind(int kind);

// The letter a unit key gives in a group ('G', 'k', 'M', 'n', 'p', 'u', 'm'),
// or 0 for "take the prefix letter off". key is one of G K M N P U, either
// case.
char UnitGroupLetter(UnitGroup group, char key, int moduleType, bool timeDomainOn);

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
void SetValueKindSetter(int kind, ValueSetter setter);
// Calls the kind's setter (truncating integer kinds); false without one.
bool ApplyValueOfKind(int kind, double value);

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
