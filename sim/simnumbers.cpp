#include "sim/simnumbers.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

namespace sim
{

namespace
{
// Longer texts are no number a bench line or option carries.
constexpr std::size_t kMaxNumberChars = 32;
} // namespace

bool ParseFiniteNumber(const std::string& text, double& out)
{
    if (text.empty() || text.size() > kMaxNumberChars)
        return false;
    char* end = nullptr;
    errno = 0;
    const double v = std::strtod(text.c_str(), &end);
    if (errno != 0 || *end != '\0' || !std::isfinite(v))
        return false;
    out = v;
    return true;
}

} // namespace sim
