#pragma once

// A request as both links send it: the header with one write step, then the
// data moved step by step from the position reached until all of it has gone.

#include <chrono>
#include <cstdint>
#include <functional>

#include "device_request_header.h"

namespace usbtransport
{

// One transfer step: moves at most length bytes, reports how many in
// transferred, and tells whether the step succeeded.
using WriteStep = std::function<bool(const uint8_t* data, uint32_t length, uint32_t& transferred)>;
using ReadStep = std::function<bool(uint8_t* data, uint32_t length, uint32_t& transferred)>;

// The header's write step and the first read step of its reply together,
// for a link that sends both at once: whether the header went out, and
// whether the read step succeeded (moving transferred bytes). With a length
// of 0 it only writes the header.
struct HeaderAndReadResult
{
    bool headerSent = false;
    bool readDone = false;
};
using HeaderAndReadStep = std::function<HeaderAndReadResult(const uint8_t* header, uint32_t headerLength,
                                                            uint8_t* data, uint32_t length,
                                                            uint32_t& transferred)>;

// Request results.
inline constexpr int kRequestOk = 0;
inline constexpr int kRequestHeaderNotSent = 2;
inline constexpr int kRequestDataNotTransferred = 5;

// Watches a run of transfer steps for progress.
class StallWatch
{
  public:
    explicit StallWatch(int stallMs)
        : m_limit(std::chrono::milliseconds(stallMs)), m_last(std::chrono::steady_clock::now())
    {
    }

    // False once nothing has moved for longer than the limit.
    bool Advance(uint32_t moved)
    {
        const auto now = std::chrono::steady_clock::now();
        if (moved > 0)
        {
            m_last = now;
            return true;
        }
        return now - m_last <= m_limit;
    }

  private:
    std::chrono::steady_clock::duration m_limit;
    std::chrono::steady_clock::time_point m_last;
};

// Header, then length bytes into buffer. Steps that bring nothing are asked
// again, but a device that sends nothing for longer than stallMs fails the
// request rather than holding the caller for ever.
int RunReadRequest(const DeviceRequestHeader& header, uint8_t* buffer, const WriteStep& write,
                   const ReadStep& read, int stallMs);

// The same request, its header sent together with the reply's first step.
int RunReadRequest(const DeviceRequestHeader& header, uint8_t* buffer, const HeaderAndReadStep& first,
                   const ReadStep& read, int stallMs);

// The same request in two halves, for a caller that works on while the
// device answers: the header now (its write step, which may ask for the
// reply as well) ...
int SendReadHeader(const DeviceRequestHeader& header, const WriteStep& write);
// ... and its reply later: the first step, then the rest as above. The
// results are RunReadRequest's.
int TakeReadReply(const DeviceRequestHeader& header, uint8_t* buffer, const ReadStep& first, const ReadStep& read,
                  int stallMs);

// Header, then length bytes of data.
int RunWriteRequest(const DeviceRequestHeader& header, const uint8_t* data, const WriteStep& write,
                    int stallMs);

} // namespace usbtransport
