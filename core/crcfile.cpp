#include "core/crcfile.h"

#include "platform/lebytes.h"
#include "platform/replacingfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <bit>
#include <cerrno>
#include <cstring>
#include <new>

#include <zlib.h>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

static_assert(sizeof(float) == 4 && sizeof(double) == 8, "items are IEEE 754 single and double");

namespace
{

// The CRC register of the format starts at 0: zlib inverts the running value
// it is given before it starts, so an inverted zero starts its register there.
constexpr uLong kCrcStart = 0xFFFFFFFFul;

#if defined(__x86_64__)
#define CRC_FOLD_TARGET __attribute__((target("pclmul,sse4.1")))

// Carry-less multiplication folding for the reflected polynomial 0xEDB88320:
// four 128-bit lanes folded forward by 512 bits at a time, then into one lane,
// then the lane reduced to 32 bits (to 64 by one fold, to 32 by Barrett's
// reduction). The constants are powers of x modulo the polynomial, bit
// reflected: x^(512+32) and x^(512-32), x^(128+32) and x^(128-32), x^64;
// then the polynomial itself with its x^32 term and floor(x^64 / P).
constexpr long long kFold512Low = 0x0154442bd4, kFold512High = 0x01c6e41596;
constexpr long long kFold128Low = 0x01751997d0, kFold128High = 0x00ccaa009e;
constexpr long long kFold64 = 0x0163cd6124;
constexpr long long kPolynomial = 0x01db710641, kBarrettMu = 0x01f7011641;
constexpr size_t kFoldBlock = 16;
constexpr size_t kFoldLanes = 4;
constexpr size_t kFoldMinimum = kFoldBlock * kFoldLanes;

CRC_FOLD_TARGET inline __m128i LoadBlock(const uint8_t* p)
{
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

// x times the folding distance's constant, added to the block it lands on.
CRC_FOLD_TARGET inline __m128i FoldInto(__m128i x, __m128i k, __m128i next)
{
    return _mm_xor_si128(_mm_xor_si128(_mm_clmulepi64_si128(x, k, 0x00), _mm_clmulepi64_si128(x, k, 0x11)),
                         next);
}

// The register (not inverted) after `length` bytes: a multiple of 16, at
// least 64.
CRC_FOLD_TARGET uint32_t FoldRegister(const uint8_t* data, size_t length, uint32_t reg)
{
    const __m128i fold512 = _mm_set_epi64x(kFold512High, kFold512Low);
    const __m128i fold128 = _mm_set_epi64x(kFold128High, kFold128Low);
    const __m128i fold64 = _mm_set_epi64x(0, kFold64);
    const __m128i barrett = _mm_set_epi64x(kBarrettMu, kPolynomial);
    const __m128i low32 = _mm_setr_epi32(-1, 0, -1, 0);

    __m128i x1 = _mm_xor_si128(LoadBlock(data), _mm_cvtsi32_si128(int(reg)));
    __m128i x2 = LoadBlock(data + 16), x3 = LoadBlock(data + 32), x4 = LoadBlock(data + 48);
    size_t at = kFoldMinimum;
    for (; length - at >= kFoldMinimum; at += kFoldMinimum)
    {
        x1 = FoldInto(x1, fold512, LoadBlock(data + at));
        x2 = FoldInto(x2, fold512, LoadBlock(data + at + 16));
        x3 = FoldInto(x3, fold512, LoadBlock(data + at + 32));
        x4 = FoldInto(x4, fold512, LoadBlock(data + at + 48));
    }
    x1 = FoldInto(x1, fold128, x2);
    x1 = FoldInto(x1, fold128, x3);
    x1 = FoldInto(x1, fold128, x4);
    for (; length - at >= kFoldBlock; at += kFoldBlock)
        x1 = FoldInto(x1, fold128, LoadBlock(data + at));

    x1 = _mm_xor_si128(_mm_srli_si128(x1, 8), _mm_clmulepi64_si128(x1, fold128, 0x10));
    x1 = _mm_xor_si128(_mm_srli_si128(x1, 4), _mm_clmulepi64_si128(_mm_and_si128(x1, low32), fold64, 0x00));
    __m128i t = _mm_clmulepi64_si128(_mm_and_si128(x1, low32), barrett, 0x10);
    t = _mm_clmulepi64_si128(_mm_and_si128(t, low32), barrett, 0x00);
    return uint32_t(_mm_extract_epi32(_mm_xor_si128(x1, t), 1));
}

bool CanFold()
{
    static const bool can = __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse4.1");
    return can;
}
#endif

// The running CRC, inverted as zlib's, after `length` more bytes.
uint32_t CrcContinue(uint32_t crc, const uint8_t* data, uint64_t length)
{
#if defined(__x86_64__)
    if (length >= kFoldMinimum && CanFold())
    {
        const size_t folded = size_t(length) & ~(kFoldBlock - 1);
        crc = ~FoldRegister(data, folded, ~crc);
        data += folded;
        length -= folded;
    }
#endif
    // zlib answers 0 for a null buffer whatever the running value.
    if (length == 0)
        return crc;
    return uint32_t(crc32_z(crc, data, z_size_t(length)));
}

void PutHeader(uint8_t* out, uint32_t crc, uint64_t length)
{
    le::PutU32(out, crc);
    le::PutU64(out + 4, length);
}

bool PreadAll(int fd, uint8_t* out, uint64_t count, uint64_t offset)
{
    while (count > 0)
    {
        const ssize_t n = ::pread(fd, out, size_t(count), off_t(offset));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        out += n;
        offset += uint64_t(n);
        count -= uint64_t(n);
    }
    return true;
}

} // namespace

CCrcFile::CCrcFile(bool write, const std::string& path) : m_path(path), m_write(write) {}

CCrcFile::~CCrcFile()
{
    // Deleting an open file closes it; an unfinished write stays unstored.
    Close();
}

bool CCrcFile::Open()
{
    if (IsOpen() || m_path.empty())
        return false;
    if (!m_write)
    {
        m_fd = platform::OpenRegularFileForReading(m_path);
        if (m_fd < 0)
            return false;
        struct stat st
        {
        };
        m_fileSize = ::fstat(m_fd, &st) == 0 ? uint64_t(st.st_size) : 0;
        m_filePosition = 0;
        return true;
    }
    m_out = std::make_unique<platform::ReplacingFile>(m_path);
    if (!m_out->Open())
    {
        m_out.reset();
        return false;
    }
    m_failed = m_complete = false;
    m_filePosition = m_fileSize = 0;
    m_crc = uint32_t(kCrcStart);
    if (!m_stage)
        m_stage = std::make_unique_for_overwrite<uint8_t[]>(kHeaderSize + kStageSize);
    m_staged = 0;
    m_streaming = false;
    m_headerOffset = 0;
    // Items written before the file was opened lead its data.
    const std::vector<uint8_t> early = std::move(m_buffer);
    m_buffer.clear();
    m_dataLength = 0;
    if (!early.empty())
        Append(early.data(), early.size());
    return true;
}

bool CCrcFile::IsOpen() const
{
    return m_fd >= 0 || m_out != nullptr;
}

bool CCrcFile::Close()
{
    if (!m_write)
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
        return true;
    }
    if (!m_out)
        return false;
    // Only a file whose contents were all written replaces the old one: a
    // binary file after its Flush, a text file after its lines.
    const bool stored = m_complete && !m_failed && m_out->Commit();
    m_out.reset();
    return stored;
}

void CCrcFile::Append(const void* data, size_t count)
{
    m_dataLength += count;
    if (m_out && count <= kStageSize - m_staged)
    {
        std::memcpy(m_stage.get() + kHeaderSize + m_staged, data, count);
        m_staged += count;
        return;
    }
    AppendSlow(data, count);
}

void CCrcFile::AppendSlow(const void* data, size_t count)
{
    const auto* bytes = static_cast<const uint8_t*>(data);
    if (!m_out)
    {
        m_buffer.insert(m_buffer.end(), bytes, bytes + count);
        return;
    }
    SpillStage();
    if (count >= kDirectWriteSize)
    {
        StreamData(bytes, count);
        return;
    }
    std::memcpy(m_stage.get() + kHeaderSize, bytes, count);
    m_staged = count;
}

// The staged items to the file; the first time with the header's room ahead
// of them.
void CCrcFile::SpillStage()
{
    if (m_staged == 0 && m_streaming)
        return;
    if (!m_streaming)
    {
        m_headerOffset = m_filePosition;
        m_crc = CrcContinue(m_crc, m_stage.get() + kHeaderSize, m_staged);
        std::memset(m_stage.get(), 0, kHeaderSize);
        WriteRaw(m_stage.get(), kHeaderSize + m_staged);
        m_streaming = true;
    }
    else
        StreamData(m_stage.get() + kHeaderSize, m_staged);
    m_staged = 0;
}

void CCrcFile::StreamData(const void* data, size_t count)
{
    if (m_failed)
        return; // the file is lost already: no work for it
    const auto* bytes = static_cast<const uint8_t*>(data);
    m_crc = CrcContinue(m_crc, bytes, count);
    WriteRaw(bytes, count);
}

void CCrcFile::WriteInt(int32_t value)
{
    uint8_t bytes[4];
    le::PutI32(bytes, value);
    Append(bytes, 4);
}

void CCrcFile::WriteFloat(float value)
{
    uint8_t bytes[4];
    le::PutU32(bytes, std::bit_cast<uint32_t>(value));
    Append(bytes, 4);
}

void CCrcFile::WriteDouble(double value)
{
    uint8_t bytes[8];
    le::PutF64(bytes, value);
    Append(bytes, 8);
}

void CCrcFile::WriteBool(bool value)
{
    WriteInt(value ? 0 : 1);
}

void CCrcFile::WriteBytes(const void* data, int count)
{
    if (data && count > 0)
        Append(data, size_t(count));
}

void CCrcFile::WriteString(const std::string& text)
{
    size_t n = std::min(text.find('\0'), text.size());
    n = std::min(n, kMaxStringLength);

    // Decimal digits, left-aligned; a NUL ends fewer than four digits and
    // the rest of the field is zero filler.
    uint8_t field[kLengthFieldSize] = {};
    const std::string digits = std::to_string(n);
    std::memcpy(field, digits.data(), digits.size());
    Append(field, kLengthFieldSize);
    Append(text.data(), n);
}

bool CCrcFile::Flush()
{
    if (!m_out || !m_write)
        return false;
    bool ok = !m_failed;
    if (ok && !m_streaming)
    {
        // Everything is still staged: header and data in one write.
        m_headerOffset = m_filePosition;
        m_crc = CrcContinue(m_crc, m_stage.get() + kHeaderSize, m_staged);
        PutHeader(m_stage.get(), m_crc, m_dataLength);
        ok = WriteRaw(m_stage.get(), kHeaderSize + m_staged);
        m_streaming = true;
        m_staged = 0;
    }
    else if (ok)
    {
        SpillStage();
        uint8_t header[kHeaderSize];
        PutHeader(header, m_crc, m_dataLength);
        ok = !m_failed && m_out->WriteAt(header, kHeaderSize, m_headerOffset);
        m_failed = !ok;
    }
    m_complete = true;
    return ok;
}

void CCrcFile::WriteText(const std::string& text)
{
    if (WriteRaw(text.data(), text.size()))
        m_complete = true;
}

bool CCrcFile::WriteRaw(const void* data, size_t count)
{
    if (!m_out || !m_write)
        return false;
    if (!m_out->Write(data, count))
    {
        m_failed = true;
        return false;
    }
    m_filePosition += count;
    m_fileSize = std::max(m_fileSize, m_filePosition);
    return true;
}

bool CCrcFile::WriteRawU32(uint32_t value)
{
    uint8_t bytes[4];
    le::PutU32(bytes, value);
    return WriteRaw(bytes, 4);
}

bool CCrcFile::WriteRawU64(uint64_t value)
{
    uint8_t bytes[8];
    le::PutU64(bytes, value);
    return WriteRaw(bytes, 8);
}

uint32_t CCrcFile::ReadRawU32()
{
    uint8_t bytes[4] = {};
    if (m_filePosition < m_fileSize)
        PreadAll(m_fd, bytes, std::min<uint64_t>(4, m_fileSize - m_filePosition), m_filePosition);
    m_filePosition = std::min<uint64_t>(m_filePosition + 4, m_fileSize);
    return le::GetU32(bytes);
}

uint64_t CCrcFile::ReadRawU64()
{
    uint8_t bytes[8] = {};
    if (m_filePosition < m_fileSize)
        PreadAll(m_fd, bytes, std::min<uint64_t>(8, m_fileSize - m_filePosition), m_filePosition);
    m_filePosition = std::min<uint64_t>(m_filePosition + 8, m_fileSize);
    return le::GetU64(bytes);
}

int CCrcFile::Load(uint64_t maxDataLength)
{
    if (m_fd < 0 || m_write)
        return 1;
    m_buffer.clear();
    m_dataLength = m_readCursor = 0;
    m_readPastEnd = false;
    struct stat st
    {
    };
    if (::fstat(m_fd, &st) != 0)
        return 1;
    m_fileSize = uint64_t(st.st_size);
    m_filePosition = 0;
    if (m_fileSize == 0)
        return -1;

    const uint32_t storedCrc = ReadRawU32();
    const uint64_t storedLength = ReadRawU64();
    if (m_fileSize < kHeaderSize || storedLength > m_fileSize - kHeaderSize || storedLength > maxDataLength)
        return 1;

    std::vector<uint8_t> data;
    try
    {
        data.resize(storedLength);
    }
    catch (const std::bad_alloc&)
    {
        return 1;
    }
    if (!PreadAll(m_fd, data.data(), storedLength, kHeaderSize))
        return 1;
    m_filePosition = kHeaderSize + storedLength;
    if (Crc32(data.data(), data.size()) != storedCrc)
        return 1;

    m_crc = storedCrc;
    m_buffer = std::move(data);
    m_dataLength = storedLength;
    return 0;
}

size_t CCrcFile::ReadBuffered(void* out, size_t count)
{
    // Past the end of the data a read yields zeros and leaves the cursor at
    // the end; it never touches memory beyond the buffer.
    const uint64_t available = m_buffer.size() - std::min<uint64_t>(m_readCursor, m_buffer.size());
    const size_t n = size_t(std::min<uint64_t>(count, available));
    auto* bytes = static_cast<uint8_t*>(out);
    if (n > 0)
        std::memcpy(bytes, m_buffer.data() + m_readCursor, n);
    std::memset(bytes + n, 0, count - n);
    m_readCursor += n;
    m_readPastEnd = m_readPastEnd || n < count;
    return n;
}

int32_t CCrcFile::ReadInt()
{
    uint8_t bytes[4];
    ReadBuffered(bytes, 4);
    return le::GetI32(bytes);
}

float CCrcFile::ReadFloat()
{
    uint8_t bytes[4];
    ReadBuffered(bytes, 4);
    return std::bit_cast<float>(le::GetU32(bytes));
}

double CCrcFile::ReadDouble()
{
    uint8_t bytes[8];
    ReadBuffered(bytes, 8);
    return le::GetF64(bytes);
}

bool CCrcFile::ReadBool()
{
    // Past the end a bool reads false: zeros would otherwise mean true.
    uint8_t bytes[4];
    return ReadBuffered(bytes, 4) == 4 && le::GetU32(bytes) == 0;
}

void CCrcFile::ReadBytes(void* out, int count)
{
    if (out && count > 0)
        ReadBuffered(out, size_t(count));
}

std::string CCrcFile::ReadString()
{
    uint8_t field[kLengthFieldSize];
    ReadBuffered(field, kLengthFieldSize);
    size_t n = 0;
    for (size_t i = 0; i < kLengthFieldSize && field[i] >= '0' && field[i] <= '9'; ++i)
        n = n * 10 + size_t(field[i] - '0');

    const uint64_t available = GetBytesLeft();
    m_readPastEnd = m_readPastEnd || n > available;
    n = size_t(std::min<uint64_t>(n, available));
    if (n == 0)
        return {};
    std::string text(reinterpret_cast<const char*>(m_buffer.data() + m_readCursor), n);
    m_readCursor += n;
    return text;
}

std::vector<uint8_t> CCrcFile::TakeData(uint64_t& readOffset)
{
    readOffset = std::min<uint64_t>(m_readCursor, m_buffer.size());
    std::vector<uint8_t> data = std::move(m_buffer);
    m_buffer.clear();
    m_dataLength = m_readCursor = 0;
    return data;
}

uint64_t CCrcFile::GetBytesLeft() const
{
    return m_buffer.size() - std::min<uint64_t>(m_readCursor, m_buffer.size());
}

bool CCrcFile::IsAtEnd() const
{
    return m_readCursor == m_dataLength && m_filePosition == m_fileSize;
}

uint32_t CCrcFile::Crc32(const uint8_t* data, uint64_t length)
{
    // The reflected polynomial 0xEDB88320 with the final inversion, but the
    // register starts at 0, not at 0xFFFFFFFF as in the common CRC-32; stored
    // files depend on it. Folded by carry-less multiplication where the
    // processor has it; the rest by zlib's sliced tables.
    return CrcContinue(uint32_t(kCrcStart), data, length);
}

int32_t CCrcFile::PeekInt() const
{
    if (GetBytesLeft() < 4)
        return 0;
    return le::GetI32(m_buffer.data() + m_readCursor);
}

void CCrcFile::LoadFromBytes(std::vector<uint8_t> data)
{
    m_buffer = std::move(data);
    m_dataLength = m_buffer.size();
    m_readCursor = 0;
    m_readPastEnd = false;
    m_filePosition = m_fileSize = 0;
}
