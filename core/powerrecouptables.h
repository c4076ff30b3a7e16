#pragma once

// The instrument's level-correction data (the power-recoup set and the
// second, per-receiver set), as one program-wide record. The power-
// calibration loader fills it once at start-up; the measurement engine only
// reads it.

#include <array>
#include <cstdint>

constexpr int kRecoupRows = 15;
constexpr int kRecoupPorts = 4;
constexpr int kRecoupPointCapacity = 4001;
constexpr int kArRows = 8;
constexpr int kArPointCapacity = 10001;
constexpr int kArOffsets = 48;

struct PowerRecoupTablesRecord
{
    int32_t RecoupPoints = 0;
    int32_t Levels = 0;
    int32_t Kept1 = 0;
    int32_t Kept2 = 0;
    int32_t Ports = 0;
    int32_t ArPoints = 0;
    uint8_t Format = 0; // 1 after a version 3 power-recoup set
    std::array<std::array<std::array<float, kRecoupPointCapacity>, kRecoupPorts>, kRecoupRows> Correction{};
    std::array<std::array<std::array<float, kRecoupPointCapacity>, kRecoupPorts>, kRecoupRows> LevelTable{};
    std::array<std::array<float, kArPointCapacity>, kArRows> ArTable{};
    std::array<double, kRecoupPointCapacity> Frequency{};
    std::array<double, kArPointCapacity> ArFrequency{};
    std::array<std::array<float, kRecoupPorts>, 20> LevelAverage{};
    std::array<float, kArOffsets> ArOffset{};
};

// Zero-filled at program start.
PowerRecoupTablesRecord& PowerRecoupTables();
// 1 when the set was loaded (from its file or the instrument).
extern int PowerRecoupLoaded;
extern int ArRecoupLoaded;
