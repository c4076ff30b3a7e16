/*
 * Tests a named lock between real processes by starting this same program again with an
 * environment variable set. In the child, a global object's constructor makes the probe before
 * main is reached and answers by exit code or, when holding, by a line on its stdout pipe. The
 * fixture points XDG_RUNTIME_DIR at a temporary folder, which children inherit through the copied
 * environment.
 */
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "platform/singleinstance.h"
#include "testfolder.h"

extern char** environ;

using platform::SingleInstance;

namespace
{
constexpr const char* kProbeVar = "ORVIX_SINGLE_INSTANCE_PROBE";
constexpr const char* kHoldVar = "ORVIX_SINGLE_INSTANCE_HOLD";

// Run as a separate process (this test program started again with the probe
// variable set): exit 1 when the name is held elsewhere, 0 when not. With the
// hold variable it keeps the object, says so on stdout and waits to be killed.
struct Probe
{
    Probe()
    {
        const char* name = std::getenv(kProbeVar);
        if (!name)
            return;
        bool existed = false;
        auto object = SingleInstance::Create(name, existed);
        if (std::getenv(kHoldVar) && !existed)
        {
            // An unbuffered write reaches the pipe at once, so the parent's five-byte read returns
            // only after the name is held.
            if (write(1, "held\n", 5) != 5)
                _exit(3);
            for (;;)
                pause();
        }
        _exit(existed ? 1 : 0);
    }
} g_probe;

// Returns the child's pid, or -1. After a successful start, a caller that passed stdoutFd owns the
// pipe's read end and must close it.
pid_t Spawn(const std::string& name, bool hold, int* stdoutFd)
{
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
        env.emplace_back(*e);
    env.push_back(std::string(kProbeVar) + "=" + name);
    if (hold)
        env.push_back(std::string(kHoldVar) + "=1");
    std::vector<char*> envp;
    // These pointers refer into the strings in env, so env must not change until posix_spawn has
    // returned.
    for (auto& s : env)
        envp.push_back(s.data());
    envp.push_back(nullptr);

    int fds[2];
    if (pipe(fds) != 0)
        return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    char self[] = "/proc/self/exe";
    char* argv[] = {self, nullptr};
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, "/proc/self/exe", &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // With the parent's write end closed, a child that dies early gives the reader end of file
    // instead of a read that blocks forever.
    close(fds[1]);
    if (stdoutFd)
        *stdoutFd = fds[0];
    else
        close(fds[0]);
    return rc == 0 ? pid : -1;
}

int ProbeExitCode(const std::string& name)
{
    const pid_t pid = Spawn(name, false, nullptr);
    int status = 0;
    if (pid <= 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

class SingleInstanceTest : public ::testing::Test
{
  protected:
    void SetUp() override { setenv("XDG_RUNTIME_DIR", m_runtime.Path().c_str(), 1); }
    void TearDown() override { unsetenv("XDG_RUNTIME_DIR"); }
    std::string Name() const { return "0xbecfa74d, test " + std::to_string(getpid()); }
    TestFolder m_runtime;
};
} // namespace

TEST_F(SingleInstanceTest, SecondProcessSeesTheFirst)
{
    EXPECT_EQ(ProbeExitCode(Name()), 0);
    bool existed = true;
    auto first = SingleInstance::Create(Name(), existed);
    EXPECT_FALSE(existed);
    EXPECT_EQ(ProbeExitCode(Name()), 1);
    EXPECT_EQ(ProbeExitCode(Name() + " other"), 0);
    first.reset();
    EXPECT_EQ(ProbeExitCode(Name()), 0);
}

TEST_F(SingleInstanceTest, ReleasedWhenTheHolderIsKilled)
{
    int out = -1;
    const pid_t holder = Spawn(Name(), true, &out);
    ASSERT_GT(holder, 0);
    char buf[8] = {};
    ASSERT_EQ(read(out, buf, 5), 5);
    close(out);
    bool existed = false;
    // The returned object is a discarded temporary, gone before the next line, so it cannot affect
    // the second Create.
    SingleInstance::Create(Name(), existed);
    EXPECT_TRUE(existed);

    kill(holder, SIGKILL);
    // Waiting makes sure the killed process has ended before the name is tried again.
    waitpid(holder, nullptr, 0);
    SingleInstance::Create(Name(), existed);
    EXPECT_FALSE(existed);
}

TEST_F(SingleInstanceTest, LockFileLiesInTheRuntimeFolder)
{
    const std::string path = SingleInstance::LockFilePath("a, b/..\\c");
    EXPECT_EQ(path.rfind(m_runtime.Path() + "/orvix-", 0), 0u) << path;
    const std::string tail = "-a__b_.._c.lock"; // no separator survives
    EXPECT_EQ(path.substr(path.size() - tail.size()), tail) << path;
}
