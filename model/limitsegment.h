#pragma once

#include <cstdint>

// A limit-line row's kind, the code its nType holds.
enum class LimitType : int32_t
{
    Off = 0,
    Max = 1,
    Min = 2,
    Single = 3,
};

constexpr LimitType ToLimitType(int32_t code)
{
    return static_cast<LimitType>(code);
}

// One limit-line row: the same fields in this order make up a segment in
// "*.lim" files and in the trace record.
struct LimitSegment
{
    int32_t nType = 0; // 0 OFF, 1 MAX, 2 MIN, 3 SINGLE
    double dStimulusStart = 1e8;
    double dStimulusStop = 4.5e9;
    double dResponseStart = 0;
    double dResponseStop = 0;
};

// One ripple band.
struct RippleSegment
{
    int32_t nType = 0; // 0 off, 1 on
    double dStimulusStart = 1e8;
    double dStimulusStop = 4.5e9;
    double dRippleLimit = 0; // largest allowed peak-to-peak ripple
};
