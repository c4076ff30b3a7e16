#include "app/mainwindow/orvixapp.h"

#include <QApplication>
#include <QSocketNotifier>
#include <QtGui/qguiapplication_platform.h>
#include <xcb/xcb.h>

#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <string_view>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "app/mainwindow/inputrouter.h"
#include "app/mainwindow/mainwindow.h"
#include "app/mainwindow/startupsplash.h"
#include "calibration/calkitfile.h"
#include "core/datapath.h"
#include "core/globals.h"
#include "core/logs.h"
#include "core/utils.h"
#include "device/startupstop.h"
#include "engine/instrumentconnect.h"
#include "model/identityrecord.h"
#include "platform/lebytes.h"
#include "platform/messagebox.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "ui/guimessagebox.h"
#include "ui/splashwnd.h"

COrvixApp theApp;
platform::EventHandle g_hInitOKEvent;

namespace
{
// SIGTERM and SIGINT close the main window as its close box does (with the
// exit question; without a display its default answer, Yes, ends the
// program cleanly). The handler only writes to a pipe.
int g_closePipe[2] = {-1, -1};
// A close signal while start-up runs stops it (StartUpStopped); later ones
// only close the window.
volatile std::sig_atomic_t g_inStartUp = 0;
volatile std::sig_atomic_t g_closeSignalled = 0;

// The application while its QApplication lives. Qt ends the process with
// exit() when the display goes away, in start-up (a message box, the splash)
// as in the event loop. The global objects' destructors must not run then:
// this application's QApplication would be destroyed after the library
// globals it still uses, and in the event loop under live workers. The hook
// below ends the process as a stuck worker does.
COrvixApp* g_pAppRunning = nullptr;
// Where the run is.
enum RunPhase : std::sig_atomic_t
{
    kPhaseStartUp = 0,
    kPhaseEventLoop = 1,
    kPhaseTearDown = 2,
};
volatile std::sig_atomic_t g_runPhase = kPhaseStartUp;

void EndInsideRun()
{
    COrvixApp* app = g_pAppRunning;
    if (app == nullptr)
        return;
    g_pAppRunning = nullptr;
    static const char* const kPhase[] = {"start-up", "the event loop", "the tear-down"};
    std::fprintf(stderr, "The program ends: %s was left through exit()\n", kPhase[g_runPhase]);
    app->ExitInstance();
    std::fflush(nullptr);
    std::_Exit(1);
}

// The X display's connection has broken: Qt then warns once, from the main
// thread, and ends the process with exit(1). Exit hooks run last registered
// first, so the statics first used in the event loop (ours and Qt's) would be
// destroyed before EndInsideRun, under workers that still use them. The
// message handler ends the process at that warning instead, before exit()
// runs anything.
QtMessageHandler g_previousMessageHandler = nullptr;
std::thread::id g_mainThread;

bool DisplayConnectionBroken()
{
    auto* x11 = qGuiApp != nullptr ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t* connection = x11 != nullptr ? x11->connection() : nullptr;
    return connection != nullptr && xcb_connection_has_error(connection) != 0;
}

void OnQtMessage(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    if (g_previousMessageHandler != nullptr)
        g_previousMessageHandler(type, context, text);
    if (type == QtWarningMsg && g_runPhase != kPhaseTearDown && std::this_thread::get_id() == g_mainThread &&
        g_pAppRunning != nullptr && DisplayConnectionBroken())
        EndInsideRun();
}

void OnCloseSignal(int)
{
    if (g_inStartUp)
    {
        g_closeSignalled = 1;
        g_StopStartUpLinkWork.store(true, std::memory_order_relaxed);
    }
    const char c = 1;
    const ssize_t n = write(g_closePipe[1], &c, 1);
    (void)n;
}

std::unique_ptr<QSocketNotifier> InstallCloseSignals(COrvixApp& app)
{
    if (g_closePipe[0] < 0 && pipe2(g_closePipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return nullptr;
    auto notifier = std::make_unique<QSocketNotifier>(g_closePipe[0], QSocketNotifier::Read);
    QObject::connect(notifier.get(), &QSocketNotifier::activated,
                     [&app]
                     {
                         char buffer[16];
                         while (read(g_closePipe[0], buffer, sizeof buffer) > 0)
                         {
                         }
                         if (CMainWindow* dlg = app.MainWindow())
                             dlg->close();
                     });
    struct sigaction sa = {};
    sa.sa_handler = OnCloseSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGINT, &sa, nullptr);
    return notifier;
}

} // namespace

COrvixApp::COrvixApp() = default;

COrvixApp::~COrvixApp() = default;

bool COrvixApp::IsShortcutKey(unsigned vk)
{
    if (vk >= 48 && vk <= 57)
        return false;
    return vk == 27 || (vk >= 65 && vk <= 70) || (vk >= 72 && vk <= 74) || vk == 79 ||
           (vk >= 81 && vk <= 84) || (vk >= 87 && vk <= 91) || (vk >= 117 && vk <= 120) || vk == 122 ||
           vk == 123 || vk == 145 || vk == 187 || vk == 221;
}

bool COrvixApp::InitInstance()
{
    InstallGuiMessageBox();
    ShowStartupSplash();

    g_hConnectEndEvent = platform::CreateEvent("ConnectEndEvent", false);
    g_hInitOKEvent = platform::CreateEvent("InitOKEvent", false);

    bool running = false;
    m_hSingleInstance = platform::SingleInstance::Create(kSingleInstanceName, running);
    if (running)
    {
        platform::MessageBox("Application is running!", Config().m_strModel, platform::kMbOk);
        m_nExitCode = kExitSecondCopy;
        return false;
    }

    // A port mapper left from an earlier run of ours cannot exist in a new
    // process; only one this program started is ever stopped.
    platform::StopStartedPortMapper();
    InstallCrashHandler();
    Config().CreateDataFolders();
    // The kit files and their backup archive come with the program; a first
    // start writes them, and a damaged one is kept aside and written anew.
    if (!Config().m_strProgramFolder.empty())
    {
        std::vector<std::string> notices;
        CCalKitFile::EnsureDefaultFiles(Config().m_strCalKitFolder, Config().m_strProgramFolder + "Calkit_bak.zip", &notices);
        for (const std::string& notice : notices)
            platform::NotifyUser(notice, Config().m_strModel);
    }
    if (StartUpStopped())
        return false;
    Config().LoadSysConfig();
    if (StartUpStopped())
        return false;
    // The connection's link work and pauses leave this thread free to keep
    // the splash painted and animated; nothing else runs meanwhile.
    CSplashWnd::RunBeside(ConnectInstrument);
    if (StartUpStopped())
        return false;
    if (Config().m_nUseESN != 1)
        Config().FixIdentityTexts(g_ReadStartUpIdentity());

    m_pMainWnd = std::make_unique<CMainWindow>();
    return m_pMainWnd->Create();
}

bool COrvixApp::StartUpStopped()
{
    if (g_closeSignalled == 0)
        return false;
    if (!m_bStartUpStopped)
        std::fprintf(stderr, "Start-up stopped by a close signal\n");
    m_bStartUpStopped = true;
    return true;
}

int COrvixApp::ExitInstance()
{
    m_hSingleInstance.reset();
    platform::StopStartedPortMapper();
    return 0;
}

int COrvixApp::SendExternalPreset()
{
    std::string answer, error;
    const std::string request = "PRESET " + std::to_string(kExternalPresetWParam) + "," +
                                std::to_string(kExternalPresetLParam);
    if (!platform::SendLocalRequest(kExternalRequestName, request, answer, error))
    {
        std::fprintf(stderr, "%s\n", error.c_str());
        return kExitNoRunningCopy;
    }
    // The running program asks its user before it presets.
    std::printf("%s\n", answer == "1" ? "Preset requested" : "Preset refused");
    return answer == "1" ? 0 : kExitPresetRefused;
}

int COrvixApp::Run(int argc, char** argv)
{
    // `R7402K --preset` asks the running copy for a preset and ends.
    if (argc == 2 && std::string_view(argv[1]) == "--preset")
        return SendExternalPreset();
    m_qtApp = std::make_unique<QApplication>(argc, argv);
    // Hooks run last registered first: this one comes before the library
    // globals' destructors registered so far, the one before the event loop
    // before those that start-up registered.
    g_runPhase = kPhaseStartUp;
    if (std::atexit(EndInsideRun) == 0)
        g_pAppRunning = this;
    g_mainThread = std::this_thread::get_id();
    g_previousMessageHandler = qInstallMessageHandler(OnQtMessage);
    // Qt takes the user's locale for everything; numbers in files, remote
    // replies and captions are always written with a decimal point.
    std::setlocale(LC_NUMERIC, "C");
    CInputRouter router;
    m_qtApp->installEventFilter(&router);
    int code = 0;
    std::unique_ptr<QSocketNotifier> closeSignals = InstallCloseSignals(*this);
    // Start-up handles its events while steps run beside the splash; a close
    // signal then stops start-up (StartUpStopped), it does not close the
    // window yet.
    if (closeSignals)
        closeSignals->setEnabled(false);
    g_inStartUp = 1;
    const bool started = InitInstance();
    g_inStartUp = 0;
    if (started)
    {
        if (closeSignals)
            closeSignals->setEnabled(true);
        // A signal after the last check: the window asks, and the
        // instrument's flash stays readable should the answer be No.
        g_StopStartUpLinkWork.store(false, std::memory_order_relaxed);
        g_closeSignalled = 0;
        g_runPhase = kPhaseEventLoop;
        if (g_pAppRunning != nullptr)
            (void)std::atexit(EndInsideRun);
        code = m_qtApp->exec();
    }
    else if (!m_bStartUpStopped)
        // A script must see that this copy did not run.
        code = m_nExitCode != 0 ? m_nExitCode : kExitStartUpFailed;
    g_runPhase = kPhaseTearDown;
    const int exitCode = ExitInstance();
    const int result = code != 0 ? code : exitCode;
    if (m_pMainWnd && m_pMainWnd->WorkersRunning())
    {
        // A worker is stuck in a device call that never returns: end the
        // process without tearing down what it still uses.
        std::fflush(nullptr);
        std::_Exit(result);
    }
    // A splash still up (start-up stopped or failed, or the program closed
    // before the splash's timer closed it) goes with its thread, which would
    // otherwise run on into the globals' destruction.
    CSplashWnd::EndSplash();
    m_pMainWnd.reset();
    closeSignals.reset();
    m_qtApp->removeEventFilter(&router);
    qInstallMessageHandler(g_previousMessageHandler);
    g_previousMessageHandler = nullptr;
    m_qtApp.reset();
    g_pAppRunning = nullptr;
    return result;
}
