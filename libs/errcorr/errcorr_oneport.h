#pragma once

// One-port closed form shared by the one- and two-port term calculations.

#include "errcorr_complex.h"

namespace errcorr
{

struct OnePortTerms
{
    Complex ed; // directivity
    Complex es; // source match
    Complex er; // reflection tracking
};

// Terms from three standards of known model values g and their readings m.
OnePortTerms OnePortFromStandards(const Complex g[3], const Complex m[3]);

} // namespace errcorr
