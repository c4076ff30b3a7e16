#pragma once

// What the processor offers the library's vector passes (not exported),
// within the limit SetWidestVectorPath sets.

namespace errcorr
{
bool HasAvx2();
bool HasAvx512();
} // namespace errcorr
