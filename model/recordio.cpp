/*
 * Moves counts and arrays of numbers between memory and a file as little-endian runs. Each public
 * array function supplies a record size and a per-value conversion, and WriteRun or ReadRun
 * chooses between copying the memory straight and converting through a byte buffer. The array
 * readers check the bytes left before they consume any, so after a false the caller's array is as
 * it was.
 */
#include "model/recordio.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <vector>

#include "core/crcfile.h"
#include "platform/lebytes.h"

namespace recordio
{
bool HasBytes(const CCrcFile& file, uint64_t bytes)
{
    return !file.IsReadPastEnd() && file.GetBytesLeft() >= bytes;
}

bool AllNumbers(std::initializer_list<double> values)
{
    return std::all_of(values.begin(), values.end(), [](double v) { return std::isfinite(v); });
}

bool ReadCount(CCrcFile& file, int max, uint64_t recordBytes, int& n)
{
    if (!HasBytes(file, 4))
        return false;
    const int32_t count = file.ReadInt();
    // The sign is tested before the cast, which would turn -1 into a huge count, and the product
    // is formed in 64 bits so that it can't wrap an int. A count of 3 with 16-byte records needs
    // 48 bytes after the count itself. On failure n keeps its value.
    if (count < 0 || count > max || !HasBytes(file, uint64_t(count) * recordBytes))
        return false;
    n = count;
    return true;
}

namespace
{
// On a little-endian machine values whose size is their record size are
// their own records: copied as they stand.
template <typename T> constexpr bool kRecordsAsStored(size_t size)
{
    return std::endian::native == std::endian::little && sizeof(T) == size;
}

template <typename T, typename Put>
void WriteRun(CCrcFile& file, const T* values, size_t n, size_t size, Put put)
{
    if (kRecordsAsStored<T>(size))
    {
        file.WriteBytes(values, int(n * size));
        return;
    }
    std::vector<uint8_t> bytes(n * size);
    for (size_t i = 0; i < n; ++i)
        put(bytes.data() + i * size, values[i]);
    file.WriteBytes(bytes.data(), int(bytes.size()));
}

template <typename T, typename Get> bool ReadRun(CCrcFile& file, T* values, size_t n, size_t size, Get get)
{
    // Tested before the buffer is allocated, so a length the file can't fill costs no memory.
    if (!HasBytes(file, uint64_t(n) * size))
        return false;
    if (kRecordsAsStored<T>(size))
    {
        file.ReadBytes(values, int(n * size));
        return true;
    }
    std::vector<uint8_t> bytes(n * size);
    file.ReadBytes(bytes.data(), int(bytes.size()));
    for (size_t i = 0; i < n; ++i)
        values[i] = get(bytes.data() + i * size);
    return true;
}
} // namespace

void WriteDoubles(CCrcFile& file, const double* values, size_t n)
{
    WriteRun(file, values, n, 8, [](uint8_t* p, double v) { le::PutF64(p, v); });
}

bool ReadDoubles(CCrcFile& file, double* values, size_t n)
{
    return ReadRun(file, values, n, 8, [](const uint8_t* p) { return le::GetF64(p); });
}

void WriteComplex(CCrcFile& file, const std::complex<double>* values, size_t n)
{
    // std::complex stores its real part first and the imaginary part right after it, so the
    // straight copy and this conversion give the same bytes.
    WriteRun(file, values, n, 16,
             [](uint8_t* p, std::complex<double> v)
             {
                 le::PutF64(p, v.real());
                 le::PutF64(p + 8, v.imag());
             });
}

bool ReadComplex(CCrcFile& file, std::complex<double>* values, size_t n)
{
    return ReadRun(file, values, n, 16,
                   [](const uint8_t* p) { return std::complex<double>(le::GetF64(p), le::GetF64(p + 8)); });
}

void WriteComplexF(CCrcFile& file, const std::complex<float>* values, size_t n)
{
    WriteRun(file, values, n, 8,
             [](uint8_t* p, std::complex<float> v)
             {
                 // The float's bits pass through unchanged, with no numeric conversion: 1.0f is
                 // written as 00 00 80 3F.
                 le::PutU32(p, std::bit_cast<uint32_t>(v.real()));
                 le::PutU32(p + 4, std::bit_cast<uint32_t>(v.imag()));
             });
}

bool ReadComplexF(CCrcFile& file, std::complex<float>* values, size_t n)
{
    return ReadRun(file, values, n, 8,
                   [](const uint8_t* p)
                   {
                       return std::complex<float>(std::bit_cast<float>(le::GetU32(p)),
                                                  std::bit_cast<float>(le::GetU32(p + 4)));
                   });
}
} // namespace recordio
