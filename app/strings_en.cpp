/*
 * Maps string numbers to the English interface texts through one constant array, fixed at build
 * time. LoadResString finds a text by binary search, so a row out of order could make its own or
 * other numbers unfindable. StringTableBegin and StringTableEnd expose the same rows as a
 * half-open range for callers that walk the table.
 */
#include "app/strings.h"

#include <algorithm>
#include <iterator>

namespace
{
// English interface texts by string number. Keep the rows sorted by number;
// a test checks the order.
constexpr StringTableEntry kStrings[] = {
    {101, "About "},
    {103, "Norvane Technologies "},
    {105, "Network Analyzer"},
    {111, "Ready"},
    {112, "Connecting"},
    {113, "Notice"},
    {114, "Do you want to exit?"},
    {122, "Measurement"},
    {123, "Format"},
    {124, "Scale"},
    {126, "Average"},
    {130, "Trigger"},
    {132, "Marker Search"},
    {133, "Marker Functions"},
    {135, "Save/Recall"},
    {138, "Preset"},
    {167, "Display"},
    {168, "Active Trace/Channel"},
    {169, "Next Trace"},
    {170, "Previous Trace"},
    {171, "Maximize Trace"},
    {172, "Next Channel"},
    {173, "Previous Channel"},
    {174, "Maximize Channel"},
    {175, "Allocate Channels"},
    {176, "Num of Traces"},
    {189, "Cal Kit"},
    {190, "System Z0"},
    {191, "Response (Open)"},
    {192, "Response (Short)"},
    {193, "Response (Thru)"},
    {194, "1-Port Cal"},
    {195, "Enhanced Response"},
    {208, "Start"},
    {209, "Stop"},
    {210, "Center"},
    {211, "Span"},
    {212, "Power"},
    {221, "Sweep Type"},
    {225, "Points"},
    {228, "Hold"},
    {236, "Add Marker"},
    {237, "Remove Marker"},
    {238, "Remove All"},
    {239, "Reference Marker"},
    {240, "Select"},
    {256, "Select Next"},
    {257, "Edit Stimulus"},
    {306, "Limit Test"},
    {325, "Save State"},
    {338, "Save Type"},
    {351, "Recall State"},
    {354, "Print"},
    {398, "About"},
    {403, "OK"},
    {447, "Calibration in progress..."},
    {448, "System Correction Off"},
    {449, "Meas"},
    {450, "Update off"},
    {460, "Help"},
    {474, "Allocate Traces"},
    {476, "Data->Memory"},
    {477, "Data Math"},
    {485, "Edit Cal Kit"},
    {488, "2-Port Cal"},
    {542, "Time Domain"},
    {543, "Gating"},
    {544, "Conversion"},
    {545, "Ripple Limit"},
    {605, "Exit"},
    {625, "Minimize"},
    {626, "Trace/Channel"},
    {627, "Stimulus"},
    {628, "Response"},
    {629, "Display"},
    {630, "Calibration"},
    {631, "Markers"},
    {632, "Analysis"},
    {633, "System"},
    {785, "Sweep in progress..."},
    {796, "Do you want to restart now？"},
    {797, "New Channel/Trace configuration will take effect after firmware restart."},
};
} // namespace

const StringTableEntry* StringTableBegin()
{
    return std::begin(kStrings);
}

// One past the last row: a bound for loops, not to be dereferenced.
const StringTableEntry* StringTableEnd()
{
    return std::end(kStrings);
}

// An unknown number gives an empty string rather than an error, so a caller can't tell a missing
// row from an empty text.
std::string LoadResString(unsigned id)
{
    // Finds the first row whose number is not below id. For 105 that is its own row; for 104,
    // which has no row, it is also row 105.
    const auto it = std::lower_bound(std::begin(kStrings), std::end(kStrings), id,
                                     [](const StringTableEntry& e, unsigned n) { return e.id < n; });
    // The end test must come first: 798 lies past the last row, 797, and leaves nothing to
    // dereference. The number test then turns the 104 case into an empty string.
    return (it != std::end(kStrings) && it->id == id) ? it->text : "";
}
