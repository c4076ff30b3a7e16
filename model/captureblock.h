#pragma once

#include <cstdint>
#include <memory>
#include <vector>

// Settings and result of a receiver capture at one frequency: the sample
// count, one setting passed to the instrument unchanged, the frequency and
// the computed sample levels. Remote commands and the measurement thread use
// it from different threads; every operation takes one process-wide lock.
class CCaptureBlock
{
  public:
    static constexpr int kCapacity = 20001;
    // The most points a capture is set to take.
    static constexpr int kMaxPoints = 10001;

    CCaptureBlock();
    ~CCaptureBlock();
    CCaptureBlock(const CCaptureBlock&) = delete;
    CCaptureBlock& operator=(const CCaptureBlock&) = delete;

    // Frees the buffer; later reads and writes copy nothing.
    void Free();

    void SetPointCount(unsigned n);
    unsigned GetPointCount() const;
    void SetSetting(int setting);
    int GetSetting() const;
    void SetFrequency(double hz);
    double GetFrequency() const;

    // Copy count levels into or out of the buffer from position index. A
    // range outside the buffer copies nothing: a bad count never overruns.
    void WriteData(int index, int count, const double* src);
    void ReadData(int index, int count, double* dst) const;
    // The levels of the points set (at most kMaxPoints), read under one hold
    // of the lock so that count and levels belong together.
    std::vector<double> ReadPoints() const;

  private:
    static bool InBuffer(int index, int count);

    uint32_t m_nPointCount = 6001;
    int32_t m_nSetting = 0;
    double m_dFrequency = 1.5e9;
    std::unique_ptr<double[]> m_pBuffer; // levels in dB; not cleared at construction
};
