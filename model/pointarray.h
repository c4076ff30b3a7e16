#pragma once

#include <cstddef>
#include <cstdlib>
#include <new>
#include <type_traits>

// A fixed-length array of zero-valued elements on the heap. The storage comes
// from calloc, so large arrays stay untouched (and cost no resident memory)
// until their points are written; a channel's 20001-point arrays are
// allocated once and never resized.
template <typename T> class PointArray
{
    static_assert(std::is_trivially_destructible_v<T>, "elements are plain values whose zero bytes mean 0");

  public:
    explicit PointArray(size_t count) : m_count(count)
    {
        m_data = static_cast<T*>(std::calloc(count ? count : 1, sizeof(T)));
        if (!m_data)
            throw std::bad_alloc();
    }
    ~PointArray() { std::free(m_data); }
    PointArray(const PointArray&) = delete;
    PointArray& operator=(const PointArray&) = delete;

    T& operator[](size_t i) { return m_data[i]; }
    const T& operator[](size_t i) const { return m_data[i]; }
    T* data() { return m_data; }
    const T* data() const { return m_data; }
    size_t size() const { return m_count; }

  private:
    T* m_data = nullptr;
    size_t m_count = 0;
};
