#include "remote/core/scpireply.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <tuple>
#include <vector>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "core/chartreadout.h"
#include "core/traceformat.h"
#include "libs/errcorr/errcorr.h"
#include "remote/core/scpicommandrecord.h"
#include "remote/core/scpierrorqueue.h"
#include "remote/core/scpihost.h"

int ScpiDataFormat = kScpiFormatAscii;
int ScpiByteOrder = kScpiOrderNormal;
int ScpiMultiQueryActive = 0;
int ScpiMultiQueryCount = 0;
int ScpiMultiQueryIndex = 0;
int ScpiMultiQueryPending = 0;
int ScpiMultiQueryLineOpen = 0;

namespace
{
std::mutex g_sinkLock;
std::array<std::shared_ptr<ScpiReplySink>, kScpiLinkCount> g_sinks;

std::shared_ptr<ScpiReplySink> SinkFor(int source)
{
    const int link = ScpiLinkIndex(source);
    if (link < 0)
        return nullptr;
    std::lock_guard lock(g_sinkLock);
    return g_sinks[static_cast<std::size_t>(link)];
}

void ClearJoiner()
{
    ScpiMultiQueryActive = 0;
    ScpiMultiQueryCount = 0;
    ScpiMultiQueryIndex = 0;
    ScpiMultiQueryPending = 0;
    ScpiMultiQueryLineOpen = 0;
}

void SendToLink(const char* bytes, std::size_t count)
{
    // GPIB replies have a sink only while the GPIB link is up.
    if (std::shared_ptr<ScpiReplySink> sink = SinkFor(ScpiCommandSource))
        (*sink)(bytes, count);
}

// The ';' held back after the message's previous reply, before more of it.
void SendPendingSeparator()
{
    if (!ScpiMultiQueryPending)
        return;
    ScpiMultiQueryPending = 0;
    SendToLink(";", 1);
}

bool IsBinary(int format)
{
    return format == kScpiFormatReal || format == kScpiFormatReal32;
}

// A number as the block holds it: most significant byte first, unless
// swapped.
inline void PutReal64(double value, bool swapped, unsigned char* destination)
{
    std::uint64_t bits = std::bit_cast<std::uint64_t>(value);
    if (!swapped)
        bits = __builtin_bswap64(bits);
    std::memcpy(destination, &bits, 8);
}

inline void PutReal32(double value, bool swapped, unsigned char* destination)
{
    std::uint32_t bits = std::bit_cast<std::uint32_t>(ScpiToSingle(value));
    if (!swapped)
        bits = __builtin_bswap32(bits);
    std::memcpy(destination, &bits, 4);
}

// A run of values as the block holds them, written from out on; the end
// of what was written. Format and byte order are settled outside the
// loops, so that a long trace costs little more than a copy.
template <bool Swapped> unsigned char* PutRun64(const double* from, std::size_t count, unsigned char* out)
{
    if constexpr (Swapped && std::endian::native == std::endian::little)
        std::memcpy(out, from, 8 * count);
    else
        for (std::size_t i = 0; i < count; ++i)
            PutReal64(from[i], Swapped, out + 8 * i);
    return out + 8 * count;
}

constexpr double kLargestSingle = 3.4028234663852886e38;

template <bool Swapped> unsigned char* PutRun32(const double* from, std::size_t count, unsigned char* out)
{
    // A value within the single range (a NaN too) converts directly; one
    // beyond it takes the checked conversion.
    for (std::size_t i = 0; i < count; ++i)
    {
        const float f =
            std::fabs(from[i]) > kLargestSingle ? ScpiToSingle(from[i]) : static_cast<float>(from[i]);
        std::uint32_t bits = std::bit_cast<std::uint32_t>(f);
        if constexpr (!Swapped)
            bits = __builtin_bswap32(bits);
        std::memcpy(out + 4 * i, &bits, 4);
    }
    return out + 4 * count;
}

#if defined(__x86_64__)
// The same four values at a time where the processor has AVX2: the byte
// reversal is one shuffle, and the conversion to single precision the one
// the scalar loop makes, lane by lane.
__attribute__((target("avx2"))) unsigned char* PutRun64Avx2(const double* from, std::size_t count,
                                                            unsigned char* out)
{
    const __m256i reverse = _mm256_setr_epi8(7, 6, 5, 4, 3, 2, 1, 0, 15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4,
                                             3, 2, 1, 0, 15, 14, 13, 12, 11, 10, 9, 8);
    std::size_t i = 0;
    for (; i + 4 <= count; i += 4)
    {
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from + i));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 8 * i), _mm256_shuffle_epi8(v, reverse));
    }
    _mm256_zeroupper();
    return PutRun64<false>(from + i, count - i, out + 8 * i);
}

// The conversion of a value beyond the single range rounds as ScpiToSingle
// does (to the largest single, or to infinity from halfway on) only under
// round-to-nearest; under another rounding mode the checked loop converts.
// Each group of sixteen values is converted four at a time and written
// eight at a time.
template <bool Swapped>
__attribute__((target("avx2"))) unsigned char* PutRun32Avx2(const double* from, std::size_t count,
                                                            unsigned char* out)
{
    if ((_mm_getcsr() & _MM_ROUND_MASK) != _MM_ROUND_NEAREST)
        return PutRun32<Swapped>(from, count, out);
    const __m256i reverse = _mm256_setr_epi8(3, 2, 1, 0, 7, 6, 5, 4, 11, 10, 9, 8, 15, 14, 13, 12, 3, 2, 1, 0,
                                             7, 6, 5, 4, 11, 10, 9, 8, 15, 14, 13, 12);
    constexpr std::size_t kGroup = 16;
    std::size_t i = 0;
    for (; i + kGroup <= count; i += kGroup)
    {
        const __m128 a = _mm256_cvtpd_ps(_mm256_loadu_pd(from + i));
        const __m128 b = _mm256_cvtpd_ps(_mm256_loadu_pd(from + i + 4));
        const __m128 c = _mm256_cvtpd_ps(_mm256_loadu_pd(from + i + 8));
        const __m128 d = _mm256_cvtpd_ps(_mm256_loadu_pd(from + i + 12));
        __m256i low = _mm256_castps_si256(_mm256_set_m128(b, a));
        __m256i high = _mm256_castps_si256(_mm256_set_m128(d, c));
        if constexpr (!Swapped)
        {
            low = _mm256_shuffle_epi8(low, reverse);
            high = _mm256_shuffle_epi8(high, reverse);
        }
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 4 * i), low);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 4 * i + 32), high);
    }
    _mm256_zeroupper();
    return PutRun32<Swapped>(from + i, count - i, out + 4 * i);
}

ScpiVectorWidth WidestWidth()
{
    // Also asked while static objects are built.
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx2"))
        return ScpiVectorWidth::Avx2;
    return ScpiVectorWidth::Scalar;
}
#else
ScpiVectorWidth WidestWidth()
{
    return ScpiVectorWidth::Scalar;
}
#endif

std::atomic<ScpiVectorWidth> g_width{WidestWidth()};

unsigned char* PutRun(const double* from, std::size_t count, int format, bool swapped, unsigned char* out)
{
#if defined(__x86_64__)
    const ScpiVectorWidth width = g_width.load(std::memory_order_relaxed);
    if (format == kScpiFormatReal && width != ScpiVectorWidth::Scalar)
        return swapped ? PutRun64<true>(from, count, out) : PutRun64Avx2(from, count, out);
    if (width == ScpiVectorWidth::Avx2)
        return swapped ? PutRun32Avx2<true>(from, count, out) : PutRun32Avx2<false>(from, count, out);
#endif
    if (format == kScpiFormatReal)
        return swapped ? PutRun64<true>(from, count, out) : PutRun64<false>(from, count, out);
    return swapped ? PutRun32<true>(from, count, out) : PutRun32<false>(from, count, out);
}

// Builds a block of `values` numbers (8 or 4 bytes each) and sends it;
// fill(out, swapped) writes them all from out on and returns the end.
template <typename Fill> void SendBlockFilled(std::size_t values, int format, Fill fill)
{
    const std::size_t size = format == kScpiFormatReal ? 8 : 4;
    const std::size_t payload = values * size;
    const std::string header = ScpiBlockHeader(payload);
    // Kept per thread: a fresh block of a long trace would cost a mapping
    // and its page faults on every reply.
    thread_local std::vector<unsigned char> block;
    const std::size_t length = header.size() + payload + 1;
    if (block.size() < length)
        block.resize(length);
    std::memcpy(block.data(), header.data(), header.size());
    unsigned char* out = fill(block.data() + header.size(), ScpiByteOrder == kScpiOrderSwapped);
    *out = '\n';
    ScpiSendRaw(reinterpret_cast<const char*>(block.data()), static_cast<std::ptrdiff_t>(length));
}

// The same for values computed one by one: emit(put) calls put(v) once per
// value, in order.
template <typename Emit> void SendBlock(std::size_t values, int format, Emit emit)
{
    SendBlockFilled(values, format,
                    [&](unsigned char* out, bool swapped)
                    {
                        if (format == kScpiFormatReal)
                            emit(
                                [&out, swapped](double v)
                                {
                                    PutReal64(v, swapped, out);
                                    out += 8;
                                });
                        else
                            emit(
                                [&out, swapped](double v)
                                {
                                    PutReal32(v, swapped, out);
                                    out += 4;
                                });
                        return out;
                    });
}

CErrCorr Calculator()
{
    CErrCorr calc;
    calc.TSetSystemZ0(ScpiHost().SystemZ0());
    return calc;
}
} // namespace

bool ScpiSetVectorWidth(ScpiVectorWidth width)
{
    if (width > WidestWidth())
        return false;
    g_width = width;
    return true;
}

void ScpiBeginMessage(int commands, int queries)
{
    ClearJoiner();
    if (queries > 1 && queries <= commands)
    {
        ScpiMultiQueryActive = 1;
        ScpiMultiQueryCount = queries;
    }
}

void ScpiEndMessage()
{
    if (ScpiMultiQueryActive && ScpiMultiQueryLineOpen)
        SendToLink("\n", 1);
    ClearJoiner();
}

void ScpiSetReplySink(int source, ScpiReplySink sink)
{
    const int link = ScpiLinkIndex(source);
    if (link < 0)
        return;
    std::lock_guard lock(g_sinkLock);
    g_sinks[static_cast<std::size_t>(link)] =
        sink ? std::make_shared<ScpiReplySink>(std::move(sink)) : nullptr;
}

void ScpiSendReply(const std::string& reply)
{
    if (reply.empty())
    {
        if (ScpiDataFormat == kScpiFormatAscii)
            ScpiPushError(-400, "No data");
        return;
    }
    // One copy, with room for the terminator: a long ASCII trace is not
    // copied again to grow it.
    const std::size_t length = std::min(reply.find('\0'), reply.size());
    std::string text;
    text.reserve(length + 2);
    if (ScpiMultiQueryPending)
        text += ';';
    ScpiMultiQueryPending = 0;
    text.append(reply, 0, length);
    if (ScpiMultiQueryActive)
    {
        ++ScpiMultiQueryIndex;
        if (ScpiMultiQueryIndex < ScpiMultiQueryCount)
        {
            // A reply that carries its own line feed is joined without it:
            // the line ends only after the message's last reply. Its ';'
            // goes out with the next reply of the message, if one comes.
            if (!text.empty() && text.back() == '\n')
                text.pop_back();
            ScpiMultiQueryPending = 1;
            ScpiMultiQueryLineOpen = 1;
        }
        else
        {
            if (text.empty() || text.back() != '\n')
                text += '\n';
            ClearJoiner();
        }
    }
    else if (text.empty() || text.back() != '\n')
        text += '\n';
    if (!text.empty())
        SendToLink(text.data(), text.size());
}

void ScpiSendRaw(const char* bytes, std::ptrdiff_t count)
{
    if (!bytes || count <= 0)
    {
        ScpiPushError(-400, "No data");
        return;
    }
    SendPendingSeparator();
    SendToLink(bytes, static_cast<std::size_t>(count));
    // A block that ends with its own line feed ends the message's line.
    if (ScpiMultiQueryActive)
        ScpiMultiQueryLineOpen = bytes[count - 1] != '\n';
}

void ScpiAppendReal(std::string& out, double value)
{
    char buffer[40];
    if (!std::isfinite(value))
    {
        const int n = std::snprintf(buffer, sizeof buffer, "%+-.11E", value);
        out.append(buffer, static_cast<std::size_t>(n > 0 ? n : 0));
        return;
    }
    // The same digits as the C library's "%+-.11E", several times faster.
    char* p = buffer;
    if (!std::signbit(value))
        *p++ = '+';
    const auto r = std::to_chars(p, buffer + sizeof buffer, value, std::chars_format::scientific, 11);
    for (char* q = p; q < r.ptr; ++q)
        if (*q == 'e')
            *q = 'E';
    out.append(buffer, static_cast<std::size_t>(r.ptr - buffer));
}

float ScpiToSingle(double value)
{
    if (value > 3.4028234663852886e38)
        return value < 3.4028235677973366e38 ? 3.4028234663852886e38f : INFINITY;
    if (value < -3.4028234663852886e38)
        return value > -3.4028235677973366e38 ? -3.4028234663852886e38f : -INFINITY;
    return static_cast<float>(value);
}

void ScpiPutReal64(double value, unsigned char* destination)
{
    if (!destination)
        return;
    PutReal64(value, ScpiByteOrder == kScpiOrderSwapped, destination);
}

void ScpiPutReal32(double value, unsigned char* destination)
{
    if (!destination)
        return;
    PutReal32(value, ScpiByteOrder == kScpiOrderSwapped, destination);
}

std::string ScpiBlockHeader(std::size_t payload)
{
    std::string digits = std::to_string(payload);
    if (digits.size() < 6)
        digits.insert(0, 6 - digits.size(), '0');
    return "#" + std::to_string(digits.size()) + digits;
}

void ScpiFormatTraceData(int arrays, const std::complex<double>* const* data, int points, std::string& reply,
                         int format)
{
    reply.clear();
    if (points < 1 || points > ScpiHost().MaxPoints() || arrays < 1 || !data)
        return;
    const std::size_t n = static_cast<std::size_t>(points);
    if (IsBinary(format))
    {
        // A complex array is its real and imaginary parts in turn.
        const std::size_t count = static_cast<std::size_t>(arrays);
        SendBlockFilled(count * 2 * n, format,
                        [&](unsigned char* out, bool swapped)
                        {
                            for (std::size_t k = 0; k < count; ++k)
                                out = PutRun(reinterpret_cast<const double*>(data[k]), 2 * n, format, swapped,
                                             out);
                            return out;
                        });
        return;
    }
    reply.reserve(n * static_cast<std::size_t>(arrays) * 37);
    for (int k = 0; k < arrays; ++k)
        for (std::size_t p = 0; p < n; ++p)
        {
            ScpiAppendReal(reply, data[k][p].real());
            reply += ',';
            ScpiAppendReal(reply, data[k][p].imag());
            if (!(k == arrays - 1 && p == n - 1))
                reply += ',';
        }
}

void ScpiFormatTraceValues(int traces, const double* const* first, const double* const* second, int points,
                           std::string& reply, const int* formatCodes, int format)
{
    reply.clear();
    if (points < 1 || !first || !second || traces < 1 || !formatCodes)
        return;
    const CErrCorr calc = Calculator();
    const std::size_t n = static_cast<std::size_t>(points);
    auto pair = [&](std::size_t k, std::size_t p, double& a, double& b)
    { std::tie(a, b) = ChartReadout(calc, TraceFormat(formatCodes[k]), first[k][p], second[k][p]); };
    if (IsBinary(format))
    {
        SendBlock(n * 2 * static_cast<std::size_t>(traces), format,
                  [&](auto put)
                  {
                      for (std::size_t k = 0; k < static_cast<std::size_t>(traces); ++k)
                          for (std::size_t p = 0; p < n; ++p)
                          {
                              double a = 0, b = 0;
                              pair(k, p, a, b);
                              put(a);
                              put(b);
                          }
                  });
        return;
    }
    reply.reserve(n * static_cast<std::size_t>(traces) * 38);
    for (std::size_t k = 0; k < static_cast<std::size_t>(traces); ++k)
        for (std::size_t p = 0; p < n; ++p)
        {
            double a = 0, b = 0;
            pair(k, p, a, b);
            ScpiAppendReal(reply, a);
            reply += ", ";
            ScpiAppendReal(reply, b);
            if (!(k + 1 == static_cast<std::size_t>(traces) && p + 1 == n))
                reply += ',';
        }
}

void ScpiFormatRealArray(const double* values, int count, std::string& reply, int format)
{
    reply.clear();
    if (count < 1 || !values)
        return;
    const std::size_t n = static_cast<std::size_t>(count);
    if (IsBinary(format))
    {
        SendBlockFilled(n, format,
                        [&](unsigned char* out, bool swapped)
                        { return PutRun(values, n, format, swapped, out); });
        return;
    }
    reply.reserve(n * 19);
    for (std::size_t i = 0; i < n; ++i)
    {
        if (i)
            reply += ',';
        ScpiAppendReal(reply, static_cast<double>(ScpiToSingle(values[i])));
    }
}

void ScpiFormatExactRealArray(const double* values, int count, std::string& reply, int format)
{
    if (IsBinary(format))
    {
        ScpiFormatRealArray(values, count, reply, format);
        return;
    }
    reply.clear();
    if (count < 1 || !values)
        return;
    reply.reserve(static_cast<std::size_t>(count) * 25);
    char buffer[40];
    for (int i = 0; i < count; ++i)
    {
        if (i)
            reply += ',';
        const int n = std::snprintf(buffer, sizeof buffer, "%+.16E", values[i]);
        reply.append(buffer, static_cast<std::size_t>(n > 0 ? n : 0));
    }
}
