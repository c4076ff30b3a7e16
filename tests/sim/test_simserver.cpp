// The simulator served on a Unix socket with the link's frame protocol.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include "sim/simserver.h"

using namespace sim;

namespace
{

// Runs the server over a simulator and talks to it as a client, through a socket in a temporary
// folder made for each test. SetUp names the socket and the log and starts the server; Connect
// opens a client, and ReadRequest sends a request header and gathers the answer with Frame and
// RecvAll. The simulator outlives the single connections, so a test can check in it what several
// clients left behind.
class SimSocket : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/orvix-sim-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        m_folder = pattern;
        m_socket = m_folder + "/sim.sock";
        m_log = m_folder + "/requests.log";
        ASSERT_TRUE(m_server.SetLogFile(m_log));
        ASSERT_TRUE(m_server.Start(m_socket));
    }
    void TearDown() override
    {
        // The server stops first because its socket and log lie in the folder that is removed
        // next.
        m_server.Stop();
        std::filesystem::remove_all(m_folder);
    }

    int Connect()
    {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un a{};
        a.sun_family = AF_UNIX;
        std::strcpy(a.sun_path, m_socket.c_str());
        EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
        timeval tv{5, 0}; // a safety net against a hang, not a timing assertion
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
        return fd;
    }

    // For 'W' n is the size of the payload; for 'R' the payload is empty and n is the number of
    // bytes wanted.
    static void Frame(int fd, char type, const Bytes& payload, uint32_t n)
    {
        Bytes f(5);
        f[0] = static_cast<uint8_t>(type);
        PutU32(f.data() + 1, n);
        f.insert(f.end(), payload.begin(), payload.end());
        ASSERT_EQ(::send(fd, f.data(), f.size(), 0), static_cast<ssize_t>(f.size()));
    }

    static bool RecvAll(int fd, uint8_t* p, size_t n)
    {
        // A stream socket may hand over a frame in pieces, so this reads on until n bytes are in.
        // A hang-up, an error or the five-second timeout gives false.
        while (n > 0)
        {
            const ssize_t got = ::recv(fd, p, n, 0);
            if (got <= 0)
                return false;
            p += got;
            n -= static_cast<size_t>(got);
        }
        return true;
    }

    static Bytes ReadRequest(int fd, int32_t command, int32_t value, uint32_t length)
    {
        const DeviceRequestHeaderBytes h = EncodeDeviceRequestHeader({command, value, length});
        Frame(fd, 'W', Bytes(h.begin(), h.end()), 12);
        Bytes out;
        while (out.size() < length)
        {
            // Each round asks for what is still missing: with 50 of 160 bytes in, the next frame
            // asks for 110. On failure the caller gets the short result and sees it by its size.
            Frame(fd, 'R', {}, length - static_cast<uint32_t>(out.size()));
            uint8_t head[5];
            if (!RecvAll(fd, head, 5) || head[0] != 'D')
                return out;
            Bytes part(GetU32(head + 1));
            if (!RecvAll(fd, part.data(), part.size()))
                return out;
            out.insert(out.end(), part.begin(), part.end());
        }
        return out;
    }

    CInstrumentSim m_sim;
    // Declared after m_sim, from which it is built, and so destroyed before it.
    CSimServer m_server{m_sim};
    std::string m_folder, m_socket, m_log;
};

} // namespace

TEST_F(SimSocket, AnswersReadsInSplitFramesAndLogsEachRequest)
{
    m_sim.SetReplySplit(50);
    const int fd = Connect();
    const Bytes version = ReadRequest(fd, 1, 0, 160);
    ASSERT_EQ(version.size(), 160u);
    EXPECT_STREQ(reinterpret_cast<const char*>(version.data() + 96), "1.04.45");
    ::close(fd);

    std::ifstream log(m_log);
    std::string line;
    ASSERT_TRUE(std::getline(log, line));
    // The twelve header bytes in hexadecimal, three little-endian 32-bit numbers: a0000000 is
    // 0xa0, the length 160.
    EXPECT_EQ(line, "header=0100000000000000a0000000 command=1 value=0 length=160");
}

TEST_F(SimSocket, AcceptsANewClientAfterOneLeavesOrIsDropped)
{
    int fd = Connect();
    EXPECT_EQ(ReadRequest(fd, 34, 0, 1), Bytes{0});
    ::close(fd);
    fd = Connect();
    EXPECT_EQ(ReadRequest(fd, 34, 0, 1), Bytes{0});
    m_server.DropClient();
    uint8_t byte;
    // Zero means an orderly hang-up; a timeout would give -1.
    EXPECT_EQ(::recv(fd, &byte, 1, 0), 0); // the simulator hung up
    ::close(fd);
    fd = Connect();
    EXPECT_EQ(ReadRequest(fd, 56, 0, 32).size(), 32u);
    ::close(fd);
    EXPECT_EQ(m_server.ConnectionsAccepted(), 3);
    EXPECT_EQ(m_sim.Requests().size(), 3u);
}

TEST_F(SimSocket, ARequestTheLastClientLeftHalfSentIsDropped)
{
    // The header of a 1040-byte write of sweep records, then the client goes.
    int fd = Connect();
    const DeviceRequestHeaderBytes write = EncodeDeviceRequestHeader({24, 0, 1040});
    Frame(fd, 'W', Bytes(write.begin(), write.end()), 12);
    ::close(fd);

    // The next client's request is a request, not the missing data.
    fd = Connect();
    const DeviceRequestHeaderBytes read = EncodeDeviceRequestHeader({34, 0, 1});
    // Were the unfinished write still pending, these 12 bytes would count towards its 1040 and the
    // read below would get no answer.
    Frame(fd, 'W', Bytes(read.begin(), read.end()), 12);
    Frame(fd, 'R', {}, 1);
    uint8_t head[5] = {};
    ASSERT_TRUE(RecvAll(fd, head, 5));
    EXPECT_EQ(head[0], 'D');
    EXPECT_EQ(GetU32(head + 1), 1u) << "the boot check is answered";
    ::close(fd);
    const std::vector<SimRequest> requests = m_sim.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].header.command, 34);
}
