#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <new>
#include <type_traits>

// A fixed-length array of zero-valued elements on the heap. Large arrays are
// mapped from the system directly, so they stay untouched (and cost no
// resident memory) until their points are written, whatever the allocator
// has done with memory freed before; a channel's 20001-point arrays are
// allocated once and never resized. Release gives the pages of points no
// longer in use back, so that a configuration shrunk again costs what it
// uses, not the most it ever used.
template <typename T> class PointArray
{
    static_assert(std::is_trivially_destructible_v<T>, "elements are plain values whose zero bytes mean 0");
    static constexpr size_t kMapBytes = 64 * 1024;

  public:
    explicit PointArray(size_t count) : m_count(count)
    {
        const size_t bytes = Bytes();
        if (bytes >= kMapBytes)
        {
            void* p = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
            if (p == MAP_FAILED)
                throw std::bad_alloc();
            m_data = static_cast<T*>(p);
            m_mapped = true;
            return;
        }
        m_data = static_cast<T*>(std::calloc(count ? count : 1, sizeof(T)));
        if (!m_data)
            throw std::bad_alloc();
    }
    ~PointArray()
    {
        if (m_mapped)
            ::munmap(m_data, Bytes());
        else
            std::free(m_data);
    }
    PointArray(const PointArray&) = delete;
    PointArray& operator=(const PointArray&) = delete;

    T& operator[](size_t i) { return m_data[i]; }
    const T& operator[](size_t i) const { return m_data[i]; }
    T* data() { return m_data; }
    const T* data() const { return m_data; }
    size_t size() const { return m_count; }

    // Elements first .. last - 1 are zero afterwards; the whole pages they
    // cover go back to the system (a mapped array reads a page given back
    // as zero, and it costs resident memory again once written).
    void Release(size_t first, size_t last)
    {
        last = std::min(last, m_count);
        if (first >= last)
            return;
        char* const base = reinterpret_cast<char*>(m_data);
        size_t from = first * sizeof(T);
        const size_t to = last * sizeof(T);
        if (m_mapped)
        {
            const size_t page = PageBytes();
            const size_t inFrom = (from + page - 1) / page * page;
            // The mapping's last page is the array's alone, past its end too.
            const size_t inTo = last == m_count ? (to + page - 1) / page * page : to / page * page;
            if (inFrom < inTo)
            {
                std::memset(base + from, 0, inFrom - from);
                ::madvise(base + inFrom, inTo - inFrom, MADV_DONTNEED);
                from = std::min(inTo, to);
            }
        }
        std::memset(base + from, 0, to - from);
    }

    // Elements 0 .. count - 1 take the values of source, as a copy does;
    // the whole pages whose source bytes are all zero are released rather
    // than written, so that copying mostly empty data costs no memory.
    void Assign(const T* source, size_t count)
    {
        count = std::min(count, m_count);
        const size_t bytes = count * sizeof(T);
        const char* from = reinterpret_cast<const char*>(source);
        char* const to = reinterpret_cast<char*>(m_data);
        if (!m_mapped)
        {
            std::memcpy(to, from, bytes);
            return;
        }
        const size_t page = PageBytes();
        size_t zeroFrom = 0, zeroBytes = 0; // the run of empty pages not yet released
        for (size_t at = 0; at < bytes; at += page)
        {
            const size_t n = std::min(page, bytes - at);
            // A part page at the array's end is the array's alone.
            const bool wholePage = n == page || count == m_count;
            if (wholePage && AllZero(from + at, n))
            {
                if (zeroBytes == 0)
                    zeroFrom = at;
                zeroBytes += n;
                continue;
            }
            if (zeroBytes)
                ::madvise(to + zeroFrom, zeroBytes, MADV_DONTNEED);
            zeroBytes = 0;
            std::memcpy(to + at, from + at, n);
        }
        if (zeroBytes)
            ::madvise(to + zeroFrom, (zeroBytes + page - 1) / page * page, MADV_DONTNEED);
    }

  private:
    static bool AllZero(const char* bytes, size_t n)
    {
        return bytes[0] == 0 && std::memcmp(bytes, bytes + 1, n - 1) == 0;
    }
    static size_t PageBytes()
    {
        static const size_t bytes = size_t(::sysconf(_SC_PAGESIZE));
        return bytes;
    }
    size_t Bytes() const { return (m_count ? m_count : 1) * sizeof(T); }

    T* m_data = nullptr;
    size_t m_count = 0;
    bool m_mapped = false;
};
