#pragma once

// The characterisation of the electronic-calibration module: its flash
// images copied into the files of the "EcalStdData" folder (one per
// temperature, valid files reused), the file of the module's present
// temperature loaded, and the characterised values at a channel's
// frequencies, interpolated in magnitude and phase. 1 success, 0 failure;
// each failure writes one "ECAL.log" line naming the step.

#include <array>
#include <complex>
#include <cstdint>
#include <string>
#include <vector>

using EcalComplexF = std::complex<float>;

inline constexpr uint32_t kEcalTwoPortImageBytes = 1920136;
inline constexpr int kEcalTwoPortSlots = 20001;
inline constexpr int kEcalFourPortMaxPoints = 16001;

// The two-port module's characterisation: the 12 arrays of the image
// (open1 of module ports 1, 2; short; load1; load2; thru S11, S21, S22,
// S12) over its linear grid.
struct EcalTwoPortStdData
{
    int points = 0;
    double first = 0, last = 0;
    std::array<std::vector<EcalComplexF>, 12> arrays;
    std::vector<double> grid;
};

// The four-port module's frequency block, read at connection.
struct EcalFrequencyBlock
{
    int points = 0;
    std::vector<float> frequencies;
};

// The four-port module's characterisation: reflections [state open1,
// short, load1, load2][module port 1-4] and thrus [S11, S21, S12, S22][pair
// 1-2 ... 3-4], lower module port first.
struct EcalFourPortStdData
{
    int points = 0;
    std::vector<double> frequencies;
    std::array<std::array<std::vector<EcalComplexF>, 4>, 4> reflection;
    std::array<std::array<std::vector<EcalComplexF>, 6>, 4> thru;
};

// Copies the identified module's characterisation into the files; run by
// the connection monitor with the interfaces open. 1 when every file is
// valid at the end.
int EcalReadModuleFlash();

// A two-port image the calibration can use: its digest holds, its point
// count is 2 to 20001 and its grid ascends.
bool EcalTwoPortImageValid(const uint8_t* image);
int EcalCheckTwoPortFile(const std::string& path, const std::string& serial);
int EcalCopyTwoPortImage(const std::string& path, const std::string& serial, uint32_t address);
int EcalStoreTwoPortImages(const std::string& serial);
int EcalReadFrequencyBlock(uint32_t address, EcalFrequencyBlock& block);
int EcalCheckFourPortFile(const std::string& path, const std::string& serial);
int EcalCopyFourPortImage(const std::string& path, const std::string& serial, uint32_t address);
int EcalStoreFourPortImages();

// The file temperature of a module temperature.
int EcalTwoPortFileTemperature(double celsius);
int EcalFourPortFileTemperature(double celsius);
std::string EcalTwoPortFileName(int temperature);  // "EcalStdData20_2Port.data"
std::string EcalFourPortFileName(int temperature); // "EcalStdData15_4Port.data"

// Load the file of the module's present temperature, the arrays already in
// magnitude/phase form for interpolation.
int EcalLoadTwoPortData(EcalTwoPortStdData& data);
int EcalLoadFourPortData(EcalFourPortStdData& data);

// The characterised value at x from `values` in magnitude/phase form over
// the ascending `grid` of `count` points: the end values outside it.
std::complex<double> EcalCharacterisationAt(const double* grid, const EcalComplexF* values, int count,
                                            double x);
