#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/event.h"
#include "platform/singleinstance.h"

class QApplication;
class COrvixDlg;

// The name of the single-instance object; a second copy finds it taken.
inline constexpr const char* kSingleInstanceName =
    "0xbecfa74d, 0x680c, 0x443d, 0xb3, 0x43, 0x71, 0x59, 0x71, 0x23, 0x6d, 0x9f";

// The 56-byte identity record of the instrument as read at connection.
using IdentityRecordBytes = std::array<std::uint8_t, 56>;

// Start-up events, created before the splash waits on them and never closed.
extern platform::EventHandle g_hConnectEndEvent; // "ConnectEndEvent"
extern platform::EventHandle g_hInitOKEvent;     // "InitOKEvent"

// The application object: identity texts, data folders and settings flags.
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
    // event loop while the main window lives, ExitInstance.
    int Run(int argc, char** argv);

    void CreateDataFolders();
    // One notice (standard error and a box) when the program folder is
    // missing or cannot be written.
    void WarnIfProgramFolderUnwritable();

    // True once SIGTERM or SIGINT has come while start-up runs: the start-up
    // steps end there, before the next one (the first time it says so on
    // standard error), and the program ends with status 0. Before the main
    // window runs there is nothing to ask about.
    bool StartUpStopped();

    // Exit status of a start-up that ended early.
    static constexpr int kExitStartUpFailed = 1;
    static constexpr int kExitSecondCopy = 3;
    void LoadSysConfig();
    int WriteSysConfigDefaults();

    // Model and serial-number texts from the identity record (start-up step
    // after the connection; skipped when UseESN is "TRUE").
    void FixIdentityTexts(const IdentityRecordBytes& record);
    static std::string ModelTextFor(std::uint32_t moduleType, std::uint32_t variant);
    static std::string SerialTextFor(const IdentityRecordBytes& record);

    // Virtual-key codes that the soft-key navigation takes over.
    static bool IsShortcutKey(unsigned vk);

    // Program folder + "SysConfig.dat".
    std::string SysConfigPath() const;

    COrvixDlg* MainWindow() const { return m_pMainWnd.get(); }

    // Supplies the identity record read by the start-up connection (all zero
    // when no instrument answered). The instrument link installs its own.
    std::function<IdentityRecordBytes()> m_readIdentity;

    // Fields, in the order of the application object.
    std::unique_ptr<platform::SingleInstance> m_hSingleInstance;
    std::string m_strCompany = "Norvane Technologies";
    std::string m_strSerialNumber = "00000000000000";
    std::string m_strModel = "R7402K";
    std::string m_strHardwareVersion;
    std::string m_strProgramFolder; // ends with "/"
    std::string m_strStateFolder;
    std::string m_strCsvFolder;
    std::string m_strFixtureSimFolder;
    std::string m_strJpgFolder;
    std::string m_strSegmentFolder;
    std::string m_strLimitFolder;
    std::string m_strCalKitFolder;
    std::string m_strChannelFolder;
    std::string m_strFactoryFolder;
    std::string m_strDbghelpFolder;
    std::string m_strAntennaFolder;
    std::string m_strEcalStdDataFolder;
    std::string m_strLogExcFolder;
    int m_nUseESN = 0;
    int m_nDemoMode = 0;
    int m_nThruType = 0; // 0 "Delay/Thru", 1 "Unknown Thru"
    int m_nFactoryCal = 1;
    std::array<std::string, 10> m_strStateKeyCaption;
    int m_nChannelTrace = 6;
    int m_nVxi11Option = 1;
    int m_nGpibOption = 0;

  private:
    bool m_bFolderWarningGiven = false;
    bool m_bStartUpStopped = false;
    int m_nExitCode = 0;
    std::unique_ptr<COrvixDlg> m_pMainWnd;
    std::unique_ptr<QApplication> m_qtApp;
};

// The one application object.
extern COrvixApp theApp;
inline COrvixApp* AfxGetOrvixApp()
{
    return &theApp;
}

// The user-activity flag under its lock (read and cleared by display refresh).
int GetUserInputFlag();
void SetUserInputFlag(int value);
