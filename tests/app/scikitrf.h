#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include "sourcedir.h"

extern char** environ;

// The scikit-rf reader of tests/app/read_touchstone.py as one process for the
// whole test program: started on the first request, which it then answers
// line by line through a pair of pipes, so that Python and scikit-rf start
// once however many files the tests read. It ends with the program.
class ScikitRfReader
{
  public:
    // The interpreter that has scikit-rf (the system's, not one on PATH).
    static constexpr const char* kPython = "/usr/bin/python3";

    static bool Available() { return std::filesystem::exists(kPython); }

    // The file compared with a reference file of the written values (one line
    // per point: the stimulus, then the n x n (re, im) pairs row by row).
    // "ok ..." when every value agrees, else what differs.
    static std::string Compare(const std::string& file, const std::string& reference, const std::string& rel,
                               const std::string& abs)
    {
        return Instance().Ask("compare\t" + file + "\t" + reference + "\t" + rel + "\t" + abs);
    }

    // "ok PORTS POINTS" of the file as scikit-rf reads it.
    static std::string Shape(const std::string& file) { return Instance().Ask("shape\t" + file); }

    ScikitRfReader(const ScikitRfReader&) = delete;
    ScikitRfReader& operator=(const ScikitRfReader&) = delete;

  private:
    ScikitRfReader() = default;
    ~ScikitRfReader()
    {
        // The end of its input ends it.
        if (m_to >= 0)
            ::close(m_to);
        if (m_from >= 0)
            ::close(m_from);
        if (m_pid > 0)
            ::waitpid(m_pid, nullptr, 0);
    }

    static ScikitRfReader& Instance()
    {
        static ScikitRfReader reader;
        return reader;
    }

    bool Start()
    {
        int in[2], out[2];
        if (::pipe2(in, O_CLOEXEC) != 0)
            return false;
        if (::pipe2(out, O_CLOEXEC) != 0)
        {
            ::close(in[0]);
            ::close(in[1]);
            return false;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        const std::string script = TestSourceDir() + "/tests/app/read_touchstone.py";
        char* argv[] = {const_cast<char*>(kPython), const_cast<char*>(script.c_str()), nullptr};
        const int rc = posix_spawn(&m_pid, kPython, &actions, nullptr, argv, environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(in[0]);
        ::close(out[1]);
        m_to = in[1];
        m_from = out[0];
        if (rc != 0)
            m_pid = -1;
        // A reader that ended must not end the test program through SIGPIPE.
        ::signal(SIGPIPE, SIG_IGN);
        return rc == 0;
    }

    std::string Ask(const std::string& request)
    {
        if (!m_started)
        {
            m_started = true;
            m_running = Start();
        }
        if (!m_running)
            return "fail the scikit-rf reader could not be started";
        const std::string line = request + "\n";
        for (size_t sent = 0; sent < line.size();)
        {
            const ssize_t n = ::write(m_to, line.data() + sent, line.size() - sent);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return "fail the scikit-rf reader ended";
            sent += size_t(n);
        }
        std::string reply;
        char c;
        for (;;)
        {
            const ssize_t n = ::read(m_from, &c, 1);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return "fail the scikit-rf reader ended: " + reply;
            if (c == '\n')
                return reply;
            reply += c;
        }
    }

    bool m_started = false;
    bool m_running = false;
    pid_t m_pid = -1;
    int m_to = -1;
    int m_from = -1;
};
