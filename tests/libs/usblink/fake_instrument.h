#pragma once

// A scripted stand-in for the instrument simulator on a Unix socket in a
// temporary folder: records every bulk-out transfer and every bulk-in request
// and answers bulk-in requests from a queue of replies.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "testfolder.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include "waitlimit.h"

namespace testing_usb
{

using Bytes = std::vector<uint8_t>;

using TempFolder = TestFolder;

class FakeInstrument
{
  public:
    // How the fake treats a bulk-in request once its reply queue is empty.
    enum class WhenDry
    {
        Silent,      // no answer at all
        ZeroForever, // an empty answer, every time
        HangUp,      // no answer, and the connection is closed: the read
                     // fails at once instead of after its time-out
    };

    explicit FakeInstrument(const std::string& socketPath) : m_path(socketPath)
    {
        m_listen = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::strncpy(addr.sun_path, m_path.c_str(), sizeof(addr.sun_path) - 1);
        ::bind(m_listen, reinterpret_cast<sockaddr*>(&addr), sizeof(addr));
        ::listen(m_listen, 4);
        ::pipe(m_wake);
        m_thread = std::thread([this] { Serve(); });
    }

    ~FakeInstrument()
    {
        m_stop = true;
        const char c = 0;
        (void)!::write(m_wake[1], &c, 1);
        m_thread.join();
        ::close(m_listen);
        ::close(m_wake[0]);
        ::close(m_wake[1]);
        ::unlink(m_path.c_str());
    }

    // Replies, one per bulk-in request, in order (may be empty or longer
    // than asked for).
    void QueueReply(Bytes reply)
    {
        std::lock_guard lock(m_mutex);
        m_replies.push_back(std::move(reply));
    }
    // An answer given as raw stream bytes (its frame header included, true
    // to it or not), sent piece by piece with a short gap between the
    // pieces; it takes the place of the next queued reply.
    void QueueRawAnswer(std::vector<Bytes> pieces)
    {
        std::lock_guard lock(m_mutex);
        m_rawAnswers.push_back(std::move(pieces));
    }
    void SetWhenDry(WhenDry w) { m_whenDry = w; }
    // Stop reading from the client after this many bulk-out transfers.
    void StopReadingAfterWrites(size_t n) { m_stopReadingAfter = n; }
    // Drop the number-th client (counting from 1) as soon as it is served.
    void DropClient(int number)
    {
        m_dropNumber = number;
        Wake();
    }

    // Waits (bounded, for the serving thread to catch up) until at least n
    // bulk-out transfers have arrived, and returns them all.
    std::vector<Bytes> Writes(size_t n)
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait_for(lock, kWaitLimit, [&] { return m_writes.size() >= n; });
        return m_writes;
    }
    std::vector<uint32_t> ReadRequests()
    {
        std::lock_guard lock(m_mutex);
        return m_readRequests;
    }
    // Waits until the n-th client has gone away.
    bool WaitClientsGone(int n)
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, kWaitLimit, [&] { return m_clientsGone >= n; });
    }
    int Clients()
    {
        std::lock_guard lock(m_mutex);
        return m_clients;
    }

  private:
    bool Dropped() const { return m_current == m_dropNumber; }

    void Wake()
    {
        const char c = 0;
        (void)!::write(m_wake[1], &c, 1);
    }

    // Waits for fd to be readable; false when told to stop.
    bool WaitReadable(int fd)
    {
        for (;;)
        {
            if (m_stop || (fd != m_listen && Dropped()))
                return false;
            pollfd p[2] = {{fd, POLLIN, 0}, {m_wake[0], POLLIN, 0}};
            if (::poll(p, 2, -1) < 0)
                continue;
            if (p[1].revents & POLLIN)
            {
                char c;
                (void)!::read(m_wake[0], &c, 1);
                continue;
            }
            if (p[0].revents)
                return true;
        }
    }

    bool ReadExactly(int fd, uint8_t* out, size_t n)
    {
        while (n > 0)
        {
            if (!WaitReadable(fd))
                return false;
            const ssize_t got = ::recv(fd, out, n, 0);
            if (got <= 0)
                return false;
            out += got;
            n -= static_cast<size_t>(got);
        }
        return true;
    }

    static uint32_t Le32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24; }

    void Serve()
    {
        while (WaitReadable(m_listen))
        {
            const int fd = ::accept(m_listen, nullptr, nullptr);
            if (fd < 0)
                continue;
            {
                std::lock_guard lock(m_mutex);
                m_current = ++m_clients;
            }
            ServeClient(fd);
            ::close(fd);
            std::lock_guard lock(m_mutex);
            ++m_clientsGone;
            m_changed.notify_all();
        }
    }

    void ServeClient(int fd)
    {
        uint8_t head[5];
        while (ReadExactly(fd, head, sizeof(head)))
        {
            const uint32_t n = Le32(head + 1);
            if (head[0] == 'W')
            {
                Bytes data(n);
                if (!ReadExactly(fd, data.data(), n))
                    return;
                bool park = false;
                {
                    std::lock_guard lock(m_mutex);
                    m_writes.push_back(std::move(data));
                    m_changed.notify_all();
                    park = m_writes.size() == m_stopReadingAfter;
                }
                if (park)
                {
                    Park();
                    return;
                }
            }
            else if (head[0] == 'R' && !Answer(fd, n))
                return;
        }
    }

    // Keeps the client connected but unread until told otherwise.
    void Park()
    {
        while (!m_stop && !Dropped())
        {
            pollfd p{m_wake[0], POLLIN, 0};
            if (::poll(&p, 1, -1) > 0 && (p.revents & POLLIN))
            {
                char c;
                (void)!::read(m_wake[0], &c, 1);
            }
        }
    }

    // False when the fake hangs up instead of answering.
    bool Answer(int fd, uint32_t n)
    {
        Bytes reply;
        std::vector<Bytes> raw;
        {
            std::lock_guard lock(m_mutex);
            m_readRequests.push_back(n);
            if (!m_rawAnswers.empty())
            {
                raw = std::move(m_rawAnswers.front());
                m_rawAnswers.pop_front();
            }
        }
        if (!raw.empty())
        {
            for (size_t i = 0; i < raw.size(); ++i)
            {
                // The gap only makes separate arrivals likely; the reader
                // must give the same result however the pieces come.
                if (i > 0)
                    std::this_thread::sleep_for(std::chrono::milliseconds(5));
                (void)!::send(fd, raw[i].data(), raw[i].size(), MSG_NOSIGNAL);
            }
            return true;
        }
        {
            std::lock_guard lock(m_mutex);
            if (m_replies.empty() && m_whenDry == WhenDry::Silent)
                return true;
            if (m_replies.empty() && m_whenDry == WhenDry::HangUp)
                return false;
            if (!m_replies.empty())
            {
                reply = std::move(m_replies.front());
                m_replies.pop_front();
            }
        }
        Bytes frame = {'D', uint8_t(reply.size()), uint8_t(reply.size() >> 8), uint8_t(reply.size() >> 16),
                       uint8_t(reply.size() >> 24)};
        frame.insert(frame.end(), reply.begin(), reply.end());
        (void)!::send(fd, frame.data(), frame.size(), MSG_NOSIGNAL);
        return true;
    }

    std::string m_path;
    int m_listen = -1;
    int m_wake[2] = {-1, -1};
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_dropNumber{0};
    std::atomic<int> m_current{0};
    std::atomic<WhenDry> m_whenDry{WhenDry::Silent};
    std::atomic<size_t> m_stopReadingAfter{0};
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<Bytes> m_replies;
    std::deque<std::vector<Bytes>> m_rawAnswers;
    std::vector<Bytes> m_writes;
    std::vector<uint32_t> m_readRequests;
    int m_clients = 0;
    int m_clientsGone = 0;
    std::thread m_thread;
};

// Points the link at a socket for one test and puts the environment back.
class ScopedLinkEnvironment
{
  public:
    ScopedLinkEnvironment(const std::string& socketPath, int timeoutMs = 5000, int resetMs = 0)
    {
        ::setenv("ORVIX_USB_SIM", socketPath.c_str(), 1);
        ::setenv("ORVIX_USB_TIMEOUT_MS", std::to_string(timeoutMs).c_str(), 1);
        ::setenv("ORVIX_USB_RESET_MS", std::to_string(resetMs).c_str(), 1);
    }
    ~ScopedLinkEnvironment()
    {
        ::unsetenv("ORVIX_USB_SIM");
        ::unsetenv("ORVIX_USB_TIMEOUT_MS");
        ::unsetenv("ORVIX_USB_RESET_MS");
    }
};

inline Bytes Le32Bytes(uint32_t v)
{
    return {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
}

} // namespace testing_usb
