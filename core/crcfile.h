#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace platform
{
class ReplacingFile;
}

// The container of the program's binary data files: a CRC-32 (4 bytes), the
// data length (8 bytes) and the items back to back, all little-endian, with
// no tags. Writing an opened file streams the items to it through a small
// staging buffer with a running CRC, and writes the header in place at Flush;
// a file that never reached the staging buffer's size goes out in one write.
// A write file that is not opened keeps its items in memory (BufferedData).
// Reading verifies the whole file first. The same class writes plain text
// files line by line (no header); a file is either text or binary.
//
// A written file replaces an existing one only when it is complete: the data
// goes to a temporary file beside it, which Close() renames over the old one
// once Flush (binary file) or WriteText (text file) has run. A file closed or
// deleted before that leaves the previous file as it was. A read-only file is
// not replaced, and only regular files are opened for reading.
class CCrcFile
{
  public:
    CCrcFile(bool write, const std::string& path);
    ~CCrcFile();
    CCrcFile(const CCrcFile&) = delete;
    CCrcFile& operator=(const CCrcFile&) = delete;

    bool Open();
    // True when a written file was stored (always true after reading).
    bool Close();
    bool IsOpen() const;

    void WriteInt(int32_t value);
    void WriteFloat(float value);
    void WriteDouble(double value);
    void WriteBool(bool value);
    void WriteBytes(const void* data, int count);
    // At most 9999 characters fit the length field; longer texts are cut.
    void WriteString(const std::string& text);
    // Writes the data not yet written and the header; false when the file
    // could not take them (or any earlier item).
    bool Flush();
    void WriteText(const std::string& text);

    // 0 good, 1 bad (length or CRC, or more data than a file of its kind
    // can hold), -1 empty file. Nothing is read or allocated for a file whose
    // header claims more than `maxDataLength`.
    int Load(uint64_t maxDataLength = kMaxDataLength);
    // Reads beyond the data yield 0 (false for a bool, "" for a string).
    int32_t ReadInt();
    float ReadFloat();
    double ReadDouble();
    bool ReadBool();
    void ReadBytes(void* out, int count);
    std::string ReadString();
    bool IsAtEnd() const;
    // Verified data not yet read, and whether a read since Load() wanted
    // more than was left (record readers refuse such a file).
    uint64_t GetBytesLeft() const;
    bool IsReadPastEnd() const { return m_readPastEnd; }
    // The next int without reading it (0 at the end).
    int32_t PeekInt() const;
    // Hands the loaded data over as a whole, with the offset of the next
    // read in it; the file reads as ended after.
    std::vector<uint8_t> TakeData(uint64_t& readOffset);
    // Reads from bytes in memory as from a loaded file: a block that a
    // file carries with its length.
    void LoadFromBytes(std::vector<uint8_t> data);
    // The items written so far to a write file that was not opened: a block
    // whose length must stand ahead of it.
    const std::vector<uint8_t>& BufferedData() const { return m_buffer; }

    static uint32_t Crc32(const uint8_t* data, uint64_t length);

    static constexpr size_t kHeaderSize = 12;
    static constexpr size_t kLengthFieldSize = 4;
    static constexpr size_t kMaxStringLength = 9999;
    // Above every file the program writes: the state readers accept at most
    // 16 channels, each with every calibration set and standard array at
    // 20001 points (about 30 MB a channel).
    static constexpr uint64_t kMaxDataLength = uint64_t(1) << 30;
    // A channel state: one such channel.
    static constexpr uint64_t kMaxChannelDataLength = uint64_t(64) << 20;
    // Items staged before they go to an opened file; a block of at least
    // kDirectWriteSize goes to it straight from the caller's memory.
    static constexpr size_t kStageSize = size_t(256) << 10;
    static constexpr size_t kDirectWriteSize = size_t(64) << 10;

  private:
    void Append(const void* data, size_t count);
    void AppendSlow(const void* data, size_t count);
    void SpillStage();
    void StreamData(const void* data, size_t count);
    size_t ReadBuffered(void* out, size_t count);
    bool WriteRaw(const void* data, size_t count);
    bool WriteRawU32(uint32_t value);
    bool WriteRawU64(uint64_t value);
    uint32_t ReadRawU32();
    uint64_t ReadRawU64();

    std::string m_path;
    std::unique_ptr<platform::ReplacingFile> m_out;
    int m_fd = -1; // reading
    bool m_write;
    bool m_failed = false;
    bool m_complete = false;
    bool m_readPastEnd = false;
    uint32_t m_crc = 0;
    uint64_t m_dataLength = 0;
    uint64_t m_readCursor = 0;
    uint64_t m_filePosition = 0;
    uint64_t m_fileSize = 0;
    std::vector<uint8_t> m_buffer;
    // Writing an opened file: the header's room, then the staged items.
    std::unique_ptr<uint8_t[]> m_stage;
    size_t m_staged = 0;
    // Data went to the file ahead of its header, which then stands at
    // m_headerOffset and is written there by Flush.
    bool m_streaming = false;
    uint64_t m_headerOffset = 0;
};
