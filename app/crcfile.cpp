/*
 * Saves and loads a block of typed values behind a header holding a CRC and a length. When
 * writing, the typed writers only fill m_buffer; Flush() then sends header and data to a temporary
 * file, and Close() renames that over the target, so Flush() has to come before Close(). When
 * reading, Open() is followed by Load(), which checks the header and CRC and fills m_buffer, and
 * the typed readers then move m_readCursor through it. Values carry no type tags, so they must be
 * read in the order they were written.
 */
#include "app/crcfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <bit>
#include <cerrno>
#include <cstring>

static_assert(sizeof(float) == 4 && sizeof(double) == 8, "items are IEEE 754 single and double");

namespace
{

// Entry i is the register after eight shift steps on byte i. For i = 128, seven shifts bring the
// bit down to 1 and the eighth step gives 0xEDB88320.
constexpr std::array<uint32_t, 256> MakeCrcTable()
{
    std::array<uint32_t, 256> table{};
    for (uint32_t i = 0; i < 256; ++i)
    {
        uint32_t c = i;
        for (int k = 0; k < 8; ++k)
            c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        table[i] = c;
    }
    return table;
}

constexpr std::array<uint32_t, 256> kCrcTable = MakeCrcTable();

// Lowest byte first whatever the host's byte order: 0x0102 in 4 bytes is stored as 02 01 00 00.
void StoreLE(uint8_t* out, uint64_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out[i] = uint8_t(value >> (8 * i));
}

uint64_t LoadLE(const uint8_t* in, int bytes)
{
    uint64_t value = 0;
    // Each byte is widened before the shift; as a plain int, a shift by 32 or more would be
    // undefined.
    for (int i = 0; i < bytes; ++i)
        value |= uint64_t(in[i]) << (8 * i);
    return value;
}

// Reads exactly `count` bytes or returns false. pread() leaves the descriptor's own offset alone,
// so the callers track the position in m_filePosition.
bool PreadAll(int fd, uint8_t* out, uint64_t count, uint64_t offset)
{
    while (count > 0)
    {
        const ssize_t n = ::pread(fd, out, size_t(count), off_t(offset));
        if (n < 0 && errno == EINTR)
            continue;
        // Zero means the file ended early; without this exit the loop would never finish.
        if (n <= 0)
            return false;
        out += n;
        offset += uint64_t(n);
        count -= uint64_t(n);
    }
    return true;
}

// "a/b" gives "a", "b" gives "." and "/b" gives "/".
std::string FolderOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// A rename survives a power loss only once the folder itself is on disk. A failure here is
// ignored, as the new file is already in place.
void SyncFolder(const std::string& folder)
{
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0)
    {
        ::fsync(fd);
        ::close(fd);
    }
}

// Together with the process id this gives each writer in the process its own temporary name, also
// across threads.
std::atomic<unsigned> g_tempCounter{0};

} // namespace

CCrcFile::CCrcFile(bool write, const std::string& path) : m_path(path), m_write(write) {}

// Going out of scope commits a pending write just as an explicit Close() does.
CCrcFile::~CCrcFile()
{
    if (m_fd >= 0)
        Close();
}

bool CCrcFile::Open()
{
    if (m_fd >= 0 || m_path.empty())
        return false;
    struct stat st
    {
    };
    const bool exists = ::stat(m_path.c_str(), &st) == 0;

    if (!m_write)
    {
        m_fd = ::open(m_path.c_str(), O_RDONLY | O_CLOEXEC);
        if (m_fd < 0)
            return false;
        // Checks the descriptor rather than the path, so the answer is about the file really
        // opened.
        if (::fstat(m_fd, &st) != 0 || !S_ISREG(st.st_mode))
        {
            ::close(m_fd);
            m_fd = -1;
            return false;
        }
        m_fileSize = uint64_t(st.st_size);
        m_filePosition = 0;
        return true;
    }

    // The rename would put a plain file in the place of a device or pipe.
    if (exists && !S_ISREG(st.st_mode))
        return false;
    // The new contents go to a fresh file in the same folder, so that the
    // rename in Close() replaces the old file in one step.
    for (int attempt = 0; attempt < 100 && m_fd < 0; ++attempt)
    {
        m_tempPath = m_path + ".~" + std::to_string(::getpid()) + "." + std::to_string(g_tempCounter++);
        // O_EXCL turns a leftover file of the same name into EEXIST, and the loop tries the next
        // number; another error would only repeat, so it ends the loop.
        m_fd = ::open(m_tempPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (m_fd < 0 && errno != EEXIST)
            break;
    }
    if (m_fd < 0)
    {
        m_tempPath.clear();
        return false;
    }
    // The rename brings in a new file with its own mode, so the old permission bits are carried
    // over; the mask drops the file-type bits.
    if (exists)
        ::fchmod(m_fd, st.st_mode & 07777);
    m_failed = false;
    m_filePosition = m_fileSize = 0;
    return true;
}

void CCrcFile::Close()
{
    if (m_fd < 0)
        return;
    if (!m_write)
    {
        ::close(m_fd);
        m_fd = -1;
        return;
    }
    // The data must be on disk before the rename, or a crash could leave the final name on
    // incomplete contents.
    if (::fsync(m_fd) != 0)
        m_failed = true;
    // close() can be the first call to report a delayed write error, so it counts as a failed save
    // too.
    if (::close(m_fd) != 0)
        m_failed = true;
    m_fd = -1;
    if (m_failed || ::rename(m_tempPath.c_str(), m_path.c_str()) != 0)
    {
        Discard();
        return;
    }
    SyncFolder(FolderOf(m_path));
    m_tempPath.clear();
}

void CCrcFile::Discard()
{
    // An incomplete save leaves the previous file as it was.
    if (!m_tempPath.empty())
        ::unlink(m_tempPath.c_str());
    m_tempPath.clear();
}

// Keeps m_dataLength equal to the buffer's size; Flush() stores it as the header's length.
void CCrcFile::Append(const void* data, size_t count)
{
    const auto* bytes = static_cast<const uint8_t*>(data);
    m_buffer.insert(m_buffer.end(), bytes, bytes + count);
    m_dataLength += count;
}

void CCrcFile::WriteInt(int32_t value)
{
    uint8_t bytes[4];
    StoreLE(bytes, uint32_t(value), 4);
    Append(bytes, 4);
}

void CCrcFile::WriteFloat(float value)
{
    uint8_t bytes[4];
    StoreLE(bytes, std::bit_cast<uint32_t>(value), 4);
    Append(bytes, 4);
}

void CCrcFile::WriteDouble(double value)
{
    uint8_t bytes[8];
    StoreLE(bytes, std::bit_cast<uint64_t>(value), 8);
    Append(bytes, 8);
}

// Stored inverted as a 4-byte integer: true is 0 and false is 1. ReadBool() relies on this.
void CCrcFile::WriteBool(bool value)
{
    WriteInt(value ? 0 : 1);
}

// No length is stored, so the reader has to know the count. A null pointer or a count below 1 adds
// nothing.
void CCrcFile::WriteBytes(const void* data, int count)
{
    if (data && count > 0)
        Append(data, size_t(count));
}

void CCrcFile::WriteString(const std::string& text)
{
    // Text is cut at its first NUL; without one, find() gives npos and the minimum picks the full
    // size.
    size_t n = std::min(text.find('\0'), text.size());
    n = std::min(n, kMaxStringLength);

    // Decimal digits, left-aligned; a NUL ends fewer than four digits and
    // the rest of the field is zero filler.
    uint8_t field[kLengthFieldSize] = {};
    const std::string digits = std::to_string(n);
    // Stays inside the field only while kMaxStringLength has no more digits than kLengthFieldSize.
    std::memcpy(field, digits.data(), digits.size());
    Append(field, kLengthFieldSize);
    Append(text.data(), n);
}

// Writes CRC, length and data in the order Load() expects. The buffer is kept, so a second call
// would append a second complete image.
bool CCrcFile::Flush()
{
    if (m_fd < 0 || !m_write)
        return false;
    m_crc = Crc32(m_buffer.data(), m_buffer.size());
    return WriteRawU32(m_crc) && WriteRawU64(m_dataLength) && WriteRaw(m_buffer.data(), m_buffer.size());
}

// Goes straight to the file, outside the buffer, its length and its CRC. A failure is remembered
// in m_failed, which makes Close() drop the file.
void CCrcFile::WriteText(const std::string& text)
{
    WriteRaw(text.data(), text.size());
}

bool CCrcFile::WriteRaw(const void* data, size_t count)
{
    if (m_fd < 0 || !m_write)
        return false;
    const auto* bytes = static_cast<const uint8_t*>(data);
    // write() may take only part of the data, so the loop goes on from where it stopped.
    while (count > 0)
    {
        const ssize_t n = ::write(m_fd, bytes, count);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
        {
            m_failed = true;
            return false;
        }
        bytes += n;
        count -= size_t(n);
        m_filePosition += uint64_t(n);
    }
    m_fileSize = std::max(m_fileSize, m_filePosition);
    return true;
}

bool CCrcFile::WriteRawU32(uint32_t value)
{
    uint8_t bytes[4];
    StoreLE(bytes, value, 4);
    return WriteRaw(bytes, 4);
}

bool CCrcFile::WriteRawU64(uint64_t value)
{
    uint8_t bytes[8];
    StoreLE(bytes, value, 8);
    return WriteRaw(bytes, 8);
}

// Bytes missing at the end of the file read as zero, and the position stops at the file size.
uint32_t CCrcFile::ReadRawU32()
{
    uint8_t bytes[4] = {};
    if (m_filePosition < m_fileSize)
        PreadAll(m_fd, bytes, std::min<uint64_t>(4, m_fileSize - m_filePosition), m_filePosition);
    m_filePosition = std::min<uint64_t>(m_filePosition + 4, m_fileSize);
    return uint32_t(LoadLE(bytes, 4));
}

uint64_t CCrcFile::ReadRawU64()
{
    uint8_t bytes[8] = {};
    if (m_filePosition < m_fileSize)
        PreadAll(m_fd, bytes, std::min<uint64_t>(8, m_fileSize - m_filePosition), m_filePosition);
    m_filePosition = std::min<uint64_t>(m_filePosition + 8, m_fileSize);
    return LoadLE(bytes, 8);
}

// Returns 0 on success, -1 for an empty file and 1 for anything else. Once the buffer has been
// cleared, a failure leaves it empty, so later reads give zeros.
int CCrcFile::Load()
{
    if (m_fd < 0 || m_write)
        return 1;
    m_buffer.clear();
    m_dataLength = m_readCursor = 0;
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
    // The size test comes first so that the subtraction cannot wrap. The length is bounded before
    // it sizes an allocation: with 4 + 8 header bytes, a 100-byte file may claim at most 88.
    if (m_fileSize < kHeaderSize || storedLength > m_fileSize - kHeaderSize)
        return 1;

    std::vector<uint8_t> data(storedLength);
    if (!PreadAll(m_fd, data.data(), storedLength, kHeaderSize))
        return 1;
    // Bytes after the data leave the position short of the file size, which IsAtEnd() reports as
    // false.
    m_filePosition = kHeaderSize + storedLength;
    if (Crc32(data.data(), data.size()) != storedCrc)
        return 1;

    // The members take the data only after the CRC has matched.
    m_crc = storedCrc;
    m_buffer = std::move(data);
    m_dataLength = storedLength;
    return 0;
}

// Returns how many bytes were real: asking for 4 with 3 left gives 3 and one zero byte.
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
    return n;
}

int32_t CCrcFile::ReadInt()
{
    uint8_t bytes[4];
    ReadBuffered(bytes, 4);
    return int32_t(uint32_t(LoadLE(bytes, 4)));
}

float CCrcFile::ReadFloat()
{
    uint8_t bytes[4];
    ReadBuffered(bytes, 4);
    return std::bit_cast<float>(uint32_t(LoadLE(bytes, 4)));
}

double CCrcFile::ReadDouble()
{
    uint8_t bytes[8];
    ReadBuffered(bytes, 8);
    return std::bit_cast<double>(LoadLE(bytes, 8));
}

bool CCrcFile::ReadBool()
{
    // Past the end a bool reads false: zeros would otherwise mean true.
    uint8_t bytes[4];
    return ReadBuffered(bytes, 4) == 4 && LoadLE(bytes, 4) == 0;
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
    // Stops at the first non-digit, so '1', '2', NUL, NUL gives 12.
    for (size_t i = 0; i < kLengthFieldSize && field[i] >= '0' && field[i] <= '9'; ++i)
        n = n * 10 + size_t(field[i] - '0');

    const uint64_t available = m_buffer.size() - std::min<uint64_t>(m_readCursor, m_buffer.size());
    // A length larger than what remains is cut to the remaining bytes.
    n = size_t(std::min<uint64_t>(n, available));
    if (n == 0)
        return {};
    std::string text(reinterpret_cast<const char*>(m_buffer.data() + m_readCursor), n);
    m_readCursor += n;
    return text;
}

// True when the values read used up the data exactly and the file holds nothing behind it.
bool CCrcFile::IsAtEnd() const
{
    return m_readCursor == m_dataLength && m_filePosition == m_fileSize;
}

// With a zero start, leading zero bytes leave the register unchanged, so empty input and a run of
// zeros both give 0xFFFFFFFF.
uint32_t CCrcFile::Crc32(const uint8_t* data, uint64_t length)
{
    // The register starts at 0, not at 0xFFFFFFFF as in the common CRC-32;
    // stored files depend on it.
    uint32_t reg = 0;
    for (uint64_t i = 0; i < length; ++i)
        reg = (reg >> 8) ^ kCrcTable[(data[i] ^ reg) & 0xFF];
    return reg ^ 0xFFFFFFFFu;
}
