#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "platform/lebytes.h"

// One calibration standard as the calibration code hands it to the math
// libraries: 80 bytes, 8-byte aligned. The coefficients keep the kit's units
// (C0..C3 in 1e-15 F, 1e-27 F/Hz, 1e-36 F/Hz^2, 1e-45 F/Hz^3 for an open;
// L0..L3 in 1e-12 H, 1e-24 H/Hz, 1e-33 H/Hz^2, 1e-42 H/Hz^3 for a short;
// coefficient 0 is the resistance in ohms of an arbitrary impedance).
struct CalParaStd
{
    double fmin = 0.0;        // Hz; cut-off frequency of the waveguide model
    double fmax = 0.0;        // Hz
    double offsetZ0 = 0.0;    // ohms
    double offsetDelay = 0.0; // seconds, one way
    double offsetLoss = 0.0;  // ohms per second
    double coef[4] = {0.0, 0.0, 0.0, 0.0};
    uint8_t type = 0;      // 0 open, 1 short, 2 load, 3 thru, 5 thru-like, 6 arbitrary impedance
    uint8_t waveguide = 0; // non-zero for a waveguide standard
    uint8_t reserved[6] = {0, 0, 0, 0, 0, 0};
};

static_assert(sizeof(CalParaStd) == 80, "CalParaStd is an 80-byte binary interface");
static_assert(alignof(CalParaStd) == 8);
static_assert(offsetof(CalParaStd, fmax) == 8);
static_assert(offsetof(CalParaStd, offsetZ0) == 16);
static_assert(offsetof(CalParaStd, offsetDelay) == 24);
static_assert(offsetof(CalParaStd, offsetLoss) == 32);
static_assert(offsetof(CalParaStd, coef) == 40);
static_assert(offsetof(CalParaStd, type) == 72);
static_assert(offsetof(CalParaStd, waveguide) == 73);

constexpr size_t kCalParaStdSize = 80;

// Constants of the standard models, shared by every library that evaluates
// them. Largest negative reactance an open may show; keeps a zero
// capacitance finite.
inline constexpr double kOpenReactanceClip = -1.455192e19;
// 2 sqrt(2 pi 1e9), rounded: skin-effect loss is given per sqrt(GHz).
inline constexpr double kSkinLossScale = 158533.0;

// Writes the record field by field, little-endian, padding as zeros.
inline void WriteCalParaStd(const CalParaStd& rec, uint8_t out[kCalParaStdSize])
{
    le::PutF64(out + 0, rec.fmin);
    le::PutF64(out + 8, rec.fmax);
    le::PutF64(out + 16, rec.offsetZ0);
    le::PutF64(out + 24, rec.offsetDelay);
    le::PutF64(out + 32, rec.offsetLoss);
    for (int i = 0; i < 4; ++i)
        le::PutF64(out + 40 + 8 * i, rec.coef[i]);
    out[72] = rec.type;
    out[73] = rec.waveguide;
    std::memset(out + 74, 0, 6);
}

// Reads one record from size bytes; false (record untouched) when fewer than
// 80 bytes are there. The padding bytes are not carried over.
inline bool ReadCalParaStd(const uint8_t* data, size_t size, CalParaStd& rec)
{
    if (data == nullptr || size < kCalParaStdSize)
        return false;
    CalParaStd r;
    r.fmin = le::GetF64(data + 0);
    r.fmax = le::GetF64(data + 8);
    r.offsetZ0 = le::GetF64(data + 16);
    r.offsetDelay = le::GetF64(data + 24);
    r.offsetLoss = le::GetF64(data + 32);
    for (int i = 0; i < 4; ++i)
        r.coef[i] = le::GetF64(data + 40 + 8 * i);
    r.type = data[72];
    r.waveguide = data[73];
    rec = r;
    return true;
}
