#include "remote/core/scpireply.h"

#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#include "libs/errcorr/errcorr.h"
#include "remote/core/scpicommandrecord.h"
#include "remote/core/scpierrorqueue.h"
#include "remote/core/scpihost.h"
#include "remote/core/vxi11link.h"

int ScpiDataFormat = kScpiFormatAscii;
int ScpiByteOrder = kScpiOrderNormal;
int ScpiMultiQueryActive = 0;
int ScpiMultiQueryCount = 0;
int ScpiMultiQueryIndex = 0;

namespace
{
std::mutex g_sinkLock;
std::array<std::shared_ptr<ScpiReplySink>, 3> g_sinks; // sources 100, 101, 102

std::shared_ptr<ScpiReplySink> SinkFor(int source)
{
    if (source < kScpiSourceGpib || source > kScpiSourceTcp)
        return nullptr;
    std::lock_guard lock(g_sinkLock);
    return g_sinks[static_cast<std::size_t>(source - kScpiSourceGpib)];
}

void ClearJoiner()
{
    ScpiMultiQueryActive = 0;
    ScpiMultiQueryCount = 0;
    ScpiMultiQueryIndex = 0;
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

// Builds a block of `values` numbers (8 or 4 bytes each) and sends it;
// emit(put) calls put(v) once per value, in order.
template <typename Emit> void SendBlock(std::size_t values, int format, Emit emit)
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
    unsigned char* out = block.data() + header.size();
    // Read once: the stores through out could alias the setting.
    const bool swapped = ScpiByteOrder == kScpiOrderSwapped;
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
    *out = '\n';
    ScpiSendRaw(reinterpret_cast<const char*>(block.data()), static_cast<std::ptrdiff_t>(length));
}

void DisplayPair(const CErrCorr& calc, int code, double re, double im, double& a, double& b)
{
    const std::complex<double> z(re, im);
    switch (code)
    {
    case 10:
    case 15:
        a = calc.TGetMagnRL(z);
        b = calc.TGetPhaseDegrees(z);
        return;
    case 11:
    case 16:
        a = calc.TGetMagnLinear(z);
        b = calc.TGetPhaseDegrees(z);
        return;
    case 13:
        a = calc.GetSmithR(z);
        b = calc.GetSmithX(z);
        return;
    case 14:
        a = calc.GetSmithG(z);
        b = calc.GetSmithB(z);
        return;
    default:
        a = re;
        b = im;
        return;
    }
}

CErrCorr Calculator()
{
    CErrCorr calc;
    calc.TSetSystemZ0(ScpiHost().SystemZ0());
    return calc;
}
} // namespace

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
    if (ScpiMultiQueryActive && ScpiMultiQueryIndex > 0)
        ScpiSendRaw("\n", 1);
    ClearJoiner();
}

void ScpiSetReplySink(int source, ScpiReplySink sink)
{
    if (source < kScpiSourceGpib || source > kScpiSourceTcp)
        return;
    std::lock_guard lock(g_sinkLock);
    g_sinks[static_cast<std::size_t>(source - kScpiSourceGpib)] =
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
    std::string text = reply.substr(0, reply.find('\0'));
    if (ScpiMultiQueryActive)
    {
        ++ScpiMultiQueryIndex;
        if (ScpiMultiQueryIndex < ScpiMultiQueryCount)
            text += ';';
        else
        {
            if (text.empty() || text.back() != '\n')
                text += '\n';
            ClearJoiner();
        }
    }
    else if (text.empty() || text.back() != '\n')
        text += '\n';
    ScpiSendRaw(text.data(), static_cast<std::ptrdiff_t>(text.size()));
}

void ScpiSendRaw(const char* bytes, std::ptrdiff_t count)
{
    if (!bytes || count <= 0)
    {
        ScpiPushError(-400, "No data");
        return;
    }
    Vxi11SetStatusByte(20);
    // GPIB replies have a sink only while the GPIB link is up.
    if (std::shared_ptr<ScpiReplySink> sink = SinkFor(ScpiCommandSource))
        (*sink)(bytes, static_cast<std::size_t>(count));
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
        SendBlock(n * 2 * static_cast<std::size_t>(arrays), format,
                  [&](auto put)
                  {
                      for (int k = 0; k < arrays; ++k)
                          for (std::size_t p = 0; p < n; ++p)
                          {
                              put(data[k][p].real());
                              put(data[k][p].imag());
                          }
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
    { DisplayPair(calc, formatCodes[k], first[k][p], second[k][p], a, b); };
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
        SendBlock(n, format,
                  [&](auto put)
                  {
                      for (std::size_t i = 0; i < n; ++i)
                          put(values[i]);
                  });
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
