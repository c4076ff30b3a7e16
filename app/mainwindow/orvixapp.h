#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "core/appconfig.h"
#include "platform/event.h"
#include "platform/singleinstance.h"

class QApplication;
class CMainWindow;

// The name of the single-instance object; a second copy finds it taken.
inline constexpr const char* kSingleInstanceName =
    "0xbecfa74d, 0x680c, 0x443d, 0xb3, 0x43, 0x71, 0x59, 0x71, 0x23, 0x6d, 0x9f";

// Start-up events, created before the splash waits on them and never closed.
extern platform::EventHandle g_hInitOKEvent; // "InitOKEvent"
// (the connection's "ConnectEndEvent" is g_hConnectEndEvent: engine/instrumentconnect.h)

// The application object: start-up, the event loop and the end of the
// program. Its configuration is the record `Config()`.
class COrvixApp
{
  public:
    COrvixApp();
    virtual ~COrvixApp();
    COrvixApp(const COrvixApp&) = delete;
    COrvixApp& operator=(const COrvixApp&) = delete;

    // Start-up; false ends the program (ExitInstance still runs).
    virtual bool InitInstance();
    // Exit step: closes the single-instance object, stops our port mapper.
    virtual int ExitInstance();

    // Runs the whole life of the program: QApplication, InitInstance, the
    // event loop while the main window lives, ExitInstance. With the one
    // argument "--preset" it only asks the running copy for a preset.
    int Run(int argc, char** argv);
    // The preset request to the running copy (its window asks the user):
    // 0 when taken, kExitPresetRefused when refused, kExitNoRunningCopy when
    // no copy of this user answers.
    static int SendExternalPreset();

    // True once SIGTERM or SIGINT has come while start-up runs: the start-up
    // steps end there, before the next one (the first time it says so on
    // standard error), and the program ends with status 0. Before the main
    // window runs there is nothing to ask about.
    bool StartUpStopped();

    // Exit status of a start-up that ended early.
    static constexpr int kExitStartUpFailed = 1;
    static constexpr int kExitSecondCopy = 3;
    static constexpr int kExitPresetRefused = 4;
    static constexpr int kExitNoRunningCopy = 5;

    // Virtual-key codes that the soft-key navigation takes over.
    static bool IsShortcutKey(unsigned vk);

    CMainWindow* MainWindow() const { return m_pMainWnd.get(); }

    // Fields, in the order of the application object.
    std::unique_ptr<platform::SingleInstance> m_hSingleInstance;

  private:
    bool m_bStartUpStopped = false;
    int m_nExitCode = 0;
    std::unique_ptr<CMainWindow> m_pMainWnd;
    std::unique_ptr<QApplication> m_qtApp;
};

// The one application object.
extern COrvixApp theApp;
inline COrvixApp* AfxGetOrvixApp()
{
    return &theApp;
}
