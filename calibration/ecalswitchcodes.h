#pragma once

// The codes the electronic-calibration module's switch controller takes:
// the program sends them, the module simulator decodes them.

#include <array>
#include <cstdint>

namespace ecalcodes
{

// Module states as the switch commands number them.
enum State : int
{
    kOpen1 = 1,
    kState2 = 2, // present in the module, not used by the calibration
    kShort = 3,
    kLoad1 = 4,
    kLoad2 = 5,
    kThru = 6,
};

// Two-port module: one byte per state (rows 1-6) and module port (columns 1, 2).
inline constexpr std::array<std::array<uint8_t, 2>, 6> kTwoPort = {{
    {0x00, 0x00},
    {0x11, 0x0E},
    {0x20, 0x04},
    {0x01, 0x02},
    {0x30, 0x0A},
    {0x29, 0x29},
}};

// Four-port module, rows: open1 (any port), state 2, short of ports 1-4,
// load1 of ports 1-4, load2 of ports 1-4, thru of the pairs 1-2, 1-3, 1-4,
// 2-3, 2-4, 3-4; two bytes per row and variant 1-3.
using Code = std::array<uint8_t, 2>;
inline constexpr int kFourPortRows = 20;
inline constexpr std::array<std::array<Code, 3>, kFourPortRows> kFourPort = {{
    {{{0x71, 0x0C}, {0x33, 0xCC}, {0x06, 0x09}}}, {{{0x00, 0x00}, {0x00, 0x00}, {0x00, 0x00}}},
    {{{0x71, 0x04}, {0x33, 0xCD}, {0x06, 0x08}}}, {{{0x70, 0x2D}, {0xC1, 0xCC}, {0x07, 0x09}}},
    {{{0x75, 0x0C}, {0xC3, 0x8C}, {0xC3, 0x8C}}}, {{{0x20, 0x0C}, {0x73, 0xCC}, {0x73, 0xCC}}},
    {{{0x71, 0x0A}, {0x33, 0xCE}, {0x06, 0x03}}}, {{{0x70, 0x3D}, {0xC2, 0xCC}, {0x00, 0x09}}},
    {{{0x7B, 0x0C}, {0xC3, 0x4C}, {0xC3, 0x4C}}}, {{{0x30, 0x0C}, {0xB3, 0xCC}, {0xB3, 0xCC}}},
    {{{0x71, 0x02}, {0x33, 0xCF}, {0x06, 0x0F}}}, {{{0x70, 0x4D}, {0xC0, 0xCC}, {0x0C, 0x09}}},
    {{{0x79, 0x0C}, {0xC3, 0x0C}, {0xC3, 0x0C}}}, {{{0x40, 0x0C}, {0xF3, 0xCC}, {0xF3, 0xCC}}},
    {{{0x71, 0x69}, {0xCC, 0xC3}, {0x05, 0x0A}}}, {{{0x7F, 0x01}, {0xC3, 0x17}, {0xC3, 0x17}}},
    {{{0x61, 0x07}, {0xE3, 0xCB}, {0xE3, 0xCB}}}, {{{0x73, 0x1D}, {0xC4, 0x2C}, {0xC4, 0x2C}}},
    {{{0x01, 0x7D}, {0xD8, 0xCC}, {0xD8, 0xCC}}}, {{{0x1D, 0x0D}, {0xC3, 0x3C}, {0xC3, 0x3C}}},
}};

// The four-port row of a state and its code (module port 1-4 for states
// 1-5, module pair index + 5 for the thru); -1 when there is none.
constexpr int FourPortRow(int code, int state)
{
    switch (state)
    {
    case kOpen1:
        return 0;
    case kState2:
        return 1;
    case kShort:
    case kLoad1:
    case kLoad2:
        return code >= 1 && code <= 4 ? 2 + 4 * (state - kShort) + (code - 1) : -1;
    case kThru:
        return code >= 5 && code <= 10 ? 14 + (code - 5) : -1;
    default:
        return -1;
    }
}

// The pair index 0-5 of module ports a != b in the order 1-2, 1-3, 1-4,
// 2-3, 2-4, 3-4; -1 for none.
constexpr int ModulePairIndex(int a, int b)
{
    if (a > b)
    {
        const int t = a;
        a = b;
        b = t;
    }
    if (a < 1 || b > 4 || a == b)
        return -1;
    constexpr int first[4] = {0, 3, 5, 6};
    return first[a - 1] + (b - a - 1);
}

} // namespace ecalcodes
