/*
 * Packs integers, doubles and short strings into bytes, least significant first, and reads them
 * back in the order they were written. Nothing in the bytes marks a type, so reader and writer
 * must agree on the sequence. The first read that runs short sets m_failed, and every later read
 * then fails too.
 */
#include "tdarchive.h"

#include <bit>
#include <utility>

CTdArchive CTdArchive::ForStoring()
{
    return CTdArchive(true);
}

CTdArchive CTdArchive::ForLoading(std::vector<uint8_t> bytes)
{
    CTdArchive ar(false);
    ar.m_bytes = std::move(bytes);
    return ar;
}

void CTdArchive::WriteLe(uint64_t v, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        m_bytes.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

bool CTdArchive::ReadLe(uint64_t& v, int bytes)
{
    // m_pos never exceeds the size, so the subtraction cannot wrap; a short read leaves m_pos and
    // v as they were.
    if (m_failed || m_bytes.size() - m_pos < static_cast<std::size_t>(bytes))
    {
        m_failed = true;
        return false;
    }
    v = 0;
    for (int i = 0; i < bytes; ++i)
        v |= static_cast<uint64_t>(m_bytes[m_pos + i]) << (8 * i);
    m_pos += bytes;
    return true;
}

void CTdArchive::WriteInt32(int32_t v)
{
    WriteLe(static_cast<uint32_t>(v), 4);
}

void CTdArchive::WriteDouble(double v)
{
    WriteLe(std::bit_cast<uint64_t>(v), 8);
}

void CTdArchive::WriteString(const std::string& s)
{
    // Longer texts are cut: 300 characters are stored as the first 254, so the length byte written
    // is never 255.
    const std::size_t n = s.size() < 255 ? s.size() : 254;
    WriteLe(n, 1);
    m_bytes.insert(m_bytes.end(), s.begin(), s.begin() + static_cast<std::ptrdiff_t>(n));
}

bool CTdArchive::ReadInt32(int32_t& v)
{
    uint64_t raw = 0;
    if (!ReadLe(raw, 4))
        return false;
    v = static_cast<int32_t>(static_cast<uint32_t>(raw));
    return true;
}

bool CTdArchive::ReadDouble(double& v)
{
    uint64_t raw = 0;
    if (!ReadLe(raw, 8))
        return false;
    v = std::bit_cast<double>(raw);
    return true;
}

bool CTdArchive::ReadString(std::string& s)
{
    uint64_t n = 0;
    if (!ReadLe(n, 1))
        return false;
    if (m_bytes.size() - m_pos < n)
    {
        m_failed = true;
        return false;
    }
    s.assign(m_bytes.begin() + static_cast<std::ptrdiff_t>(m_pos),
             m_bytes.begin() + static_cast<std::ptrdiff_t>(m_pos + n));
    m_pos += n;
    return true;
}
