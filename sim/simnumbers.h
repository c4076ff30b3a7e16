#pragma once

// Numbers in the simulator's command-line options and bench lines.

#include <string>

namespace sim
{

// A number in full: the whole text read as one finite double (at most 32
// characters); false, with out untouched, for anything else.
bool ParseFiniteNumber(const std::string& text, double& out);

} // namespace sim
