/*
 * Holds two replaceable functions, one that starts a program detached and one that waits for its
 * result, each in a function-local static that begins as the real process call. The public
 * functions forward to whichever is set.
 */
#include "menus/common/programlauncher.h"

#include <QProcess>
#include <QStringList>

namespace
{
bool StartDetached(const std::string& program, const std::vector<std::string>& arguments)
{
    QStringList args;
    for (const std::string& a : arguments)
        args << QString::fromStdString(a);
    return QProcess::startDetached(QString::fromStdString(program), args);
}

ProgramLauncher& Launcher()
{
    static ProgramLauncher launcher = StartDetached;
    return launcher;
}

bool RunToEnd(const std::string& program, const std::vector<std::string>& arguments)
{
    QStringList args;
    for (const std::string& a : arguments)
        args << QString::fromStdString(a);
    QProcess process;
    process.start(QString::fromStdString(program), args);
    if (!process.waitForStarted(kProgramRunLimitMs))
        return false;
    if (!process.waitForFinished(kProgramRunLimitMs))
    {
        // kill() returns without waiting, so the second wait gives the process time to end before
        // its QProcess is destroyed.
        process.kill();
        process.waitForFinished(kProgramRunLimitMs);
        return false;
    }
    // The exit status is tested as well, because the exit code means nothing after a crash.
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

ProgramLauncher& Runner()
{
    static ProgramLauncher runner = RunToEnd;
    return runner;
}
} // namespace

bool LaunchProgram(const std::string& program, const std::vector<std::string>& arguments)
{
    return Launcher()(program, arguments);
}

void SetProgramLauncher(ProgramLauncher launcher)
{
    // Calling an empty std::function throws, so the real start takes its place here.
    Launcher() = launcher ? std::move(launcher) : ProgramLauncher(StartDetached);
}

bool RunProgramToEnd(const std::string& program, const std::vector<std::string>& arguments)
{
    return Runner()(program, arguments);
}

void SetProgramRunner(ProgramLauncher runner)
{
    Runner() = runner ? std::move(runner) : ProgramLauncher(RunToEnd);
}
