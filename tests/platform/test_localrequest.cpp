// One-line requests through the runtime folder's local socket: answered
// lines, refused ones, a socket left by an earlier run, no server at all.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include "platform/localrequest.h"
#include "testfolder.h"

namespace
{
class LocalRequestTest : public ::testing::Test
{
  protected:
    void SetUp() override { setenv("XDG_RUNTIME_DIR", m_runtime.Path().c_str(), 1); }
    void TearDown() override { unsetenv("XDG_RUNTIME_DIR"); }
    TestFolder m_runtime;
};

std::string Echo(const std::string& line)
{
    return "got " + std::to_string(line.size());
}
} // namespace

TEST_F(LocalRequestTest, LinesAreAnsweredAndBadOnesGetAnError)
{
    auto server = platform::LocalRequestServer::Start("echo", Echo);
    ASSERT_NE(server, nullptr);
    EXPECT_EQ(platform::LocalRequestPath("echo").rfind(m_runtime.Path() + "/orvix-", 0), 0u);
    struct Case
    {
        std::string line;
        bool answered;
        std::string answer;
    } cases[] = {
        {"PRESET 100,-100", true, "got 15"},
        {"", true, "got 0"},
        {"with a return\r", true, "got 13"},
        {std::string(platform::kLocalRequestMaxLine, 'x'), true, "got 64"},
        // One character too many: an error, and the handler never sees it.
        {std::string(platform::kLocalRequestMaxLine + 1, 'x'), true, "ERROR not one line of at most 64 characters"},
        // A line feed inside ends the request there.
        {"two\nlines", true, "got 3"},
    };
    for (const Case& c : cases)
    {
        std::string answer, error;
        EXPECT_EQ(platform::SendLocalRequest("echo", c.line, answer, error), c.answered) << error;
        EXPECT_EQ(answer, c.answer) << c.line.size();
    }
}

TEST_F(LocalRequestTest, WithoutAServerTheSenderIsTold)
{
    std::string answer, error;
    EXPECT_FALSE(platform::SendLocalRequest("nobody", "PRESET 100,-100", answer, error, 500));
    EXPECT_NE(error.find("no running program answers"), std::string::npos) << error;
    // A server that has ended leaves no socket behind.
    {
        auto server = platform::LocalRequestServer::Start("ended", Echo);
        ASSERT_NE(server, nullptr);
    }
    EXPECT_NE(access(platform::LocalRequestPath("ended").c_str(), F_OK), 0);
    EXPECT_FALSE(platform::SendLocalRequest("ended", "x", answer, error, 500));
}

TEST_F(LocalRequestTest, ASocketLeftBehindIsReplacedAnythingElseIsKept)
{
    // A socket file of an earlier run that ended without its clean-up.
    const std::string path = platform::LocalRequestPath("stale");
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    path.copy(address.sun_path, sizeof address.sun_path - 1);
    ASSERT_EQ(bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    close(fd);
    auto server = platform::LocalRequestServer::Start("stale", Echo);
    ASSERT_NE(server, nullptr);
    std::string answer, error;
    EXPECT_TRUE(platform::SendLocalRequest("stale", "abc", answer, error)) << error;
    EXPECT_EQ(answer, "got 3");
    // A plain file at the path is not ours to remove: no server.
    std::ofstream(platform::LocalRequestPath("file")) << "data";
    EXPECT_EQ(platform::LocalRequestServer::Start("file", Echo), nullptr);
    EXPECT_EQ(access(platform::LocalRequestPath("file").c_str(), F_OK), 0);
}
