#pragma once

#include <sys/mman.h>

#include <cstddef>
#include <cstdlib>
#include <new>
#include <type_traits>

// A fixed-length array of zero-valued elements on the heap. Large arrays are
// mapped from the system directly, so they stay untouched (and cost no
// resident memory) until their points are written, whatever the allocator
// has done with memory freed before; a channel's 20001-point arrays are
// allocated once and never resized.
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

  private:
    size_t Bytes() const { return (m_count ? m_count : 1) * sizeof(T); }

    T* m_data = nullptr;
    size_t m_count = 0;
    bool m_mapped = false;
};
