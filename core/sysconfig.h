#pragma once

#include <array>
#include <cstdint>
#include <string>

// The settings file "SysConfig.dat" beside the program: its defaults, the
// capacity rows selected by ChannelTrace and the colour text form.

struct CapacityRow
{
    int channels;
    int traces;
    int points;
};
// Rows 0..6 of ChannelTrace.
inline constexpr std::array<CapacityRow, 7> kCapacityTable{{
    {1, 4, 20001},
    {2, 4, 20001},
    {4, 16, 10001},
    {9, 9, 3201},
    {12, 6, 3201},
    {16, 4, 3201},
    {16, 16, 1601},
}};

// Sets the process-wide capacity limits from a row (0..6).
void ApplyCapacity(int channelTrace);
// The notice that a new capacity takes effect after a restart; on OK the
// code is written as "ChannelTrace" of [SysInfo] in the settings file at
// path. The write's result, or 1 when the notice was not confirmed.
int WriteChannelTraceSetting(int channelTrace, const std::string& path);

// Default colours of traces 1..16 ("%03d%03d%03d" red, green, blue).
extern const std::array<const char*, 16> kDefaultTraceColors;
extern const std::array<const char*, 16> kDefaultMemTraceColors;

struct SettingsColor
{
    std::uint8_t red, green, blue;
};
// Decodes a colour text: one integer v, red v / 1000000, green (v / 1000) mod
// 1000, blue v mod 1000, each cut to its low 8 bits.
SettingsColor DecodeSettingsColor(const std::string& text);
std::string EncodeSettingsColor(int red, int green, int blue);

// The C library's atoi: leading blanks, sign, digits; 0 when there are none.
int SettingsAtoi(const std::string& text);
