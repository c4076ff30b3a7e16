#pragma once

#include <complex>
#include <cstddef>
#include <cstdint>
#include <initializer_list>

class CCrcFile;

// Field helpers shared by the channel's and the trace's records. Arrays go
// through the file as one run of little-endian doubles; readers check what
// the verified data still holds before they take a count or an array, so a
// damaged record is refused instead of read out of step.
namespace recordio
{
// Reads a count of records of recordBytes each: false when it is negative,
// above max or promises more records than the data holds.
bool ReadCount(CCrcFile& file, int max, uint64_t recordBytes, int& n);
bool HasBytes(const CCrcFile& file, uint64_t bytes);
// Every one of the values is a number (neither NaN nor infinite): what a
// setting read from a record must be, since no page or command sets one
// that is not, and the sweeps and the graphs cannot work with it.
bool AllNumbers(std::initializer_list<double> values);

void WriteDoubles(CCrcFile& file, const double* values, size_t n);
bool ReadDoubles(CCrcFile& file, double* values, size_t n);
void WriteComplex(CCrcFile& file, const std::complex<double>* values, size_t n);
bool ReadComplex(CCrcFile& file, std::complex<double>* values, size_t n);
// Single-precision points (real, imaginary), as calibration arrays hold them.
void WriteComplexF(CCrcFile& file, const std::complex<float>* values, size_t n);
bool ReadComplexF(CCrcFile& file, std::complex<float>* values, size_t n);
} // namespace recordio
