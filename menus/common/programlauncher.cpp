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
} // namespace

bool LaunchProgram(const std::string& program, const std::vector<std::string>& arguments)
{
    return Launcher()(program, arguments);
}

void SetProgramLauncher(ProgramLauncher launcher)
{
    Launcher() = launcher ? std::move(launcher) : ProgramLauncher(StartDetached);
}
