#pragma once

// A client's stream connection to a Unix-domain socket, as the simulated
// devices behind the program's device libraries are reached.

#include <string>

namespace platform
{

// Connects a close-on-exec stream socket to path; with ioLimitSeconds above
// 0, each send and receive on it gives up after that long. The descriptor,
// or -1 when the path does not fit a socket address or nothing listens.
int ConnectUnixStream(const std::string& path, int ioLimitSeconds = 0);

} // namespace platform
