#pragma once

#include "tdtrans_export.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// A little-endian byte archive: storing appends to a buffer, loading reads it
// back and remembers whether any read ran past the end.
class TDTRANS_API CTdArchive
{
  public:
    static CTdArchive ForStoring();
    static CTdArchive ForLoading(std::vector<uint8_t> bytes);

    bool IsStoring() const { return m_storing; }
    bool Failed() const { return m_failed; }
    const std::vector<uint8_t>& Bytes() const { return m_bytes; }

    void WriteInt32(int32_t v);
    void WriteDouble(double v);
    // One length byte, then the characters; texts of 255 bytes or more are not
    // used by this library.
    void WriteString(const std::string& s);

    bool ReadInt32(int32_t& v);
    bool ReadDouble(double& v);
    bool ReadString(std::string& s);

  private:
    explicit CTdArchive(bool storing) : m_storing(storing) {}
    void WriteLe(uint64_t v, int bytes);
    bool ReadLe(uint64_t& v, int bytes);

    bool m_storing;
    bool m_failed = false;
    std::vector<uint8_t> m_bytes;
    std::size_t m_pos = 0;
};
