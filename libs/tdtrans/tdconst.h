#pragma once

#include <cstddef>
#include <new>
#include <vector>

namespace tdconst
{
// Phases of the transform use the single-precision value of π widened to
// double, so that results match the instrument's established output.
constexpr double kPi = 3.1415927410125732;
constexpr double kTwoPi = 6.2831854820251465;
} // namespace tdconst

// Sizes a buffer whose places the caller writes before it reads them, so the
// contents of an earlier run are not cleared first; false when memory runs out.
template <typename T> bool TdResize(std::vector<T>& v, std::size_t count)
{
    try
    {
        v.resize(count);
        return true;
    }
    catch (const std::bad_alloc&)
    {
        return false;
    }
}
