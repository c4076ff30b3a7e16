#pragma once
// The surroundings of a main window under test: a fresh program folder, the
// window's remote servers (fixed ports) and engine off, a capacity, the
// running flags and the screen's bands as at start-up, and message boxes
// recorded and answered with one answer. What it changes of the process is
// put back at the end, so later tests in the same process find the program
// folder they expect.
#include <string>
#include <vector>

#include "app/mainwindow/mainwindow.h"
#include "core/appconfig.h"
#include "core/globals.h"
#include "core/sysconfig.h"
#include "engine/measurethread.h"
#include "model/identityrecord.h"
#include "model/instrumentvalues.h"
#include "platform/messagebox.h"
#include "platform/paths.h"
#include "qtapp.h"
#include "testfolder.h"
#include "windowbands.h"

class MainWindowFolder
{
  public:
    explicit MainWindowFolder(int answer, int capacity = 2)
    {
        TestQtApp();
        CMainWindow::RemoteServersEnabled() = false;
        CMainWindow::EngineEnabled() = false;
        platform::SetProgramFolder(folder.Path());
        Config().m_strProgramFolder = folder.Path() + "/";
        ApplyCapacity(capacity);
        ResetWindowBands();
        EngineState().workerRunFlag = 1;
        EngineState().sweepAbort = 0;
        EngineState().sweepIdle = 1;
        Instrument().connected = 0;
        Instrument().identity = IdentityRecord{};
        platform::SetMessageBoxHandler(
            [this, answer](const std::string& text, const std::string&, unsigned)
            {
                boxes.push_back(text);
                return answer;
            });
    }
    ~MainWindowFolder()
    {
        platform::SetMessageBoxHandler({});
        Config().m_strProgramFolder = m_savedProgramFolder;
        ResetWindowBands();
        EngineState().workerRunFlag = 1;
    }
    MainWindowFolder(const MainWindowFolder&) = delete;
    MainWindowFolder& operator=(const MainWindowFolder&) = delete;

    TestFolder folder;
    std::vector<std::string> boxes;

  private:
    std::string m_savedProgramFolder = Config().m_strProgramFolder;
};
