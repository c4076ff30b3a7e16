#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "platform/lebytes.h"

// One marker position as traces and marker settings keep it: a tag that
// travels with the position (the selected search range in the marker
// settings), the stimulus in the trace's x unit and three response values
// in the trace's display format. 40 bytes: the state word, the point word
// (in memory only; stored records hold zeros there), then the four doubles.
struct MarkerPoint
{
    // The point word of a position read from its stimulus alone.
    static constexpr int32_t kNoPoint = -1;

    int32_t state = 0;
    // Where two measured points share the marker's stimulus (the join of two
    // sweep segments), the index of the one the marker was placed on (by a
    // search, a step or a copy of another marker); kNoPoint otherwise, and
    // whenever the stimulus alone is set.
    int32_t point = kNoPoint;
    double stimulus = 0.0;
    double value1 = 0.0;
    double value2 = 0.0;
    double value3 = 0.0;

    MarkerPoint() = default;
    MarkerPoint(double stimulus_, double value1_, double value2_, double value3_)
        : stimulus(stimulus_), value1(value1_), value2(value2_), value3(value3_)
    {
    }
    MarkerPoint(const MarkerPoint&) = default;
    MarkerPoint& operator=(const MarkerPoint&) = default;

    void Clear() { *this = MarkerPoint(); }
};

static_assert(sizeof(MarkerPoint) == 40, "MarkerPoint is a 40-byte record");
static_assert(offsetof(MarkerPoint, state) == 0);
static_assert(offsetof(MarkerPoint, point) == 4);
static_assert(offsetof(MarkerPoint, stimulus) == 8);
static_assert(offsetof(MarkerPoint, value1) == 16);
static_assert(offsetof(MarkerPoint, value2) == 24);
static_assert(offsetof(MarkerPoint, value3) == 32);

constexpr size_t kMarkerPointSize = 40;

// Writes the record field by field, little-endian, the point word as zeros.
inline void WriteMarkerPoint(const MarkerPoint& rec, uint8_t out[kMarkerPointSize])
{
    le::PutU32(out + 0, static_cast<uint32_t>(rec.state));
    std::memset(out + 4, 0, 4);
    le::PutF64(out + 8, rec.stimulus);
    le::PutF64(out + 16, rec.value1);
    le::PutF64(out + 24, rec.value2);
    le::PutF64(out + 32, rec.value3);
}

// Reads one record from size bytes; false (record untouched) when fewer than
// 40 bytes are there. The point word is ignored (the record has none).
inline bool ReadMarkerPoint(const uint8_t* data, size_t size, MarkerPoint& rec)
{
    if (data == nullptr || size < kMarkerPointSize)
        return false;
    MarkerPoint r;
    r.state = static_cast<int32_t>(le::GetU32(data + 0));
    r.stimulus = le::GetF64(data + 8);
    r.value1 = le::GetF64(data + 16);
    r.value2 = le::GetF64(data + 24);
    r.value3 = le::GetF64(data + 32);
    rec = r;
    return true;
}
