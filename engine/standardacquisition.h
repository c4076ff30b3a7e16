#pragma once

// Storage of calibration-standard readings: one block of point records read
// as the sweep reads them (same formats, same level correction) and stored
// as the ratios the calibration needs into the channel's measured-standard
// arrays, chosen by the channel's calibration measure kind.

#include <complex>

class CChannel;

// m: pair number 0..5 of (r, s); r receive and s source port (r = s for the
// reflection kinds). 0, or the failed read's status with nothing stored.
int ReadStandardBlock(CChannel* channel, int m, int r, int s, int firstPoint, int count,
                      int ifBandwidthIndex);

// The table of a power-stepped calibration, one layer per source-power step.
class IPowerStepStandardTable
{
  public:
    virtual ~IPowerStepStandardTable() = default;
    virtual void SetOpen(int step, int port, int point, std::complex<float> v) = 0;
    virtual void SetShort(int step, int port, int point, std::complex<float> v) = 0;
    virtual void SetLoad(int step, int port, int point, std::complex<float> v) = 0;
    // Path rows: 2m + 1 when r < s, else 2m.
    virtual void SetThruTransmission(int step, int row, int point, std::complex<float> v) = 0;
    virtual void SetThruReflection(int step, int row, int point, std::complex<float> v) = 0;
    virtual void SetIsolation(int step, int row, int point, std::complex<float> v) = 0;
};

// The same ratios into layer `powerStep` of the caller's table (kinds 1-5).
int ReadPowerStepStandardBlock(IPowerStepStandardTable* table, CChannel* channel, int m, int r,
                               int s, int firstPoint, int count, int ifBandwidthIndex, int powerStep);
