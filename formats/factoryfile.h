#pragma once

#include <array>
#include <complex>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "calparastd.h"

class CCrcFile;

// The program folder's copy of the instrument's factory calibration:
// "Factory.dat" holds, behind the serial text and the factory stamp, per
// port and grid point the terms A, B, C and per port pair and grid point
// the two path terms, every one a (magnitude, unwrapped phase in degrees)
// float pair; "Check.dat" the single-precision complex sum of all of them
// in file order. Reading the instrument's factory area is slow, so a copy
// that belongs to the connected instrument and matches its sum is used
// instead.
class CFactoryData
{
  public:
    using ComplexF = std::complex<float>;
    using Array = std::vector<ComplexF>;

    // What a load needs of the application and the instrument.
    struct Environment
    {
        std::string programFolder; // ends with "/"
        std::string serialText;
        bool useIdentityFromFile = false; // UseESN: the stamp alone decides
        int32_t stamp = 0;                // identity word at byte 16
        int factoryCal = 1;               // the "FactoryCal" setting
        int portCount = 4;
        int pairCount = 6;
        int gridTotal = 0;
        // Fills the buffer with the raw factory area ((re, im) pairs);
        // false when the read failed.
        std::function<bool(std::vector<ComplexF>& buffer)> readDevice;
        // Turns raw complex values into (magnitude, unwrapped phase) pairs.
        std::function<void(ComplexF* values, int n)> toMagPhase;
        std::function<void(const std::string& text)> messageBox;
    };

    static constexpr const char* kFactoryFile = "Factory.dat";
    static constexpr const char* kCheckFile = "Check.dat";

    // Takes the arrays from the files or the instrument; returns the
    // factory-valid flag (1: the arrays hold factory data that may be used).
    // Check then Unpack.
    int Load(const Environment& env);
    // Load in two steps: Check decides as Load does and keeps the values of
    // a file as read; Unpack deals them out to the arrays (the Get functions
    // give none of them before). Unpack needs neither the files nor the
    // instrument.
    int Check(const Environment& env);
    void Unpack();
    // Writes "Factory.dat" from the arrays; false when it was not stored.
    bool Save(const Environment& env) const;
    // Takes the terms of a loaded "Factory.dat" positioned after the stamp,
    // kept for Unpack, and gives their sum; false (nothing taken) when the
    // file does not hold exactly the layout of the environment.
    bool ReadFile(CCrcFile& file, const Environment& env, ComplexF& sum);

    int IsValid() const { return m_valid; }
    // Null before the first store.
    const Array* GetTermA(int port) const { return Get(m_termA, port); }
    const Array* GetTermB(int port) const { return Get(m_termB, port); }
    const Array* GetTermC(int port) const { return Get(m_termC, port); }
    const Array* GetPathTerm(int path) const { return Get(m_path, path); }

  private:
    template <size_t N> static const Array* Get(const std::array<Array, N>& a, int i)
    {
        return i >= 0 && size_t(i) < N && !a[size_t(i)].empty() ? &a[size_t(i)] : nullptr;
    }
    bool ReadDevice(const Environment& env, ComplexF& sum);
    static bool WriteCheck(const Environment& env, ComplexF sum);

    std::array<Array, 4> m_termA, m_termB, m_termC;
    std::array<Array, 12> m_path;
    int m_valid = 0;
    // The data of the file read last and where its terms start in it, with
    // the layout they were read for, until Unpack.
    std::vector<uint8_t> m_fileData;
    size_t m_fileOffset = 0;
    int m_filePorts = 0, m_filePairs = 0, m_fileGrid = 0;
};

class CCalKit;

// The 12 factory standard records, built from calibration kit slot 10.
std::array<CalParaStd, 12>& GetFactoryStandards();
// Record i takes, by i mod 6, the kit's "Open" (0), "Short" (1),
// "Broadband" (2, 3) or "Thru" (4, 5): the first standard labelled with the
// name alone or followed by " -F-", else standard 0. Records 0 and 6 carry
// its C0..C3, 1 and 7 its L0..L3, the others zero coefficients.
void BuildFactoryStandards(const CCalKit& kit);
// Copies record n (0..11): frequencies, offsets, coefficients and type; the
// byte after the type is not copied. Another n leaves out unchanged.
void CopyFactoryStandard(int n, CalParaStd& out);

// The effective power of a port path (GetPortPowerLevel): the channel's
// source power plus its corrected thru level at `index` (0..11, a
// PortPairList entry), or else of the reverse direction, when one is above
// -90 dB; at most 10 dBm.
double PortPowerLevel(double power, const double levels[12], int index);
