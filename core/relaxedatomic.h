#pragma once

#include <atomic>
#include <type_traits>

// A setting of one word that one thread sets (a page, a remote command) while
// others read it (the sweep, the paint, another link's query): each load and
// store is atomic, so no reader sees a torn value, and relaxed, since the word
// publishes nothing else. Values that must change together keep their lock.
// It reads and assigns as the plain value did, and copies as a value.
template <typename T> class RelaxedAtomic
{
    static_assert(std::is_trivially_copyable_v<T> && std::atomic<T>::is_always_lock_free);

  public:
    constexpr RelaxedAtomic() noexcept : m_value(T{}) {}
    constexpr RelaxedAtomic(T value) noexcept : m_value(value) {}
    RelaxedAtomic(const RelaxedAtomic& other) noexcept : m_value(other.load()) {}
    RelaxedAtomic& operator=(const RelaxedAtomic& other) noexcept
    {
        store(other.load());
        return *this;
    }
    RelaxedAtomic& operator=(T value) noexcept
    {
        store(value);
        return *this;
    }
    operator T() const noexcept { return load(); }
    T load() const noexcept { return m_value.load(std::memory_order_relaxed); }
    void store(T value) noexcept { m_value.store(value, std::memory_order_relaxed); }

  private:
    std::atomic<T> m_value;
};
