#pragma once

#include <array>
#include <complex>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "core/pointarray.h"
#include "platform/event.h"
#include "platform/namedmutex.h"

class CErrCorr;
class Clineref;

// Process-wide objects shared by the subsystems, built before the application
// starts and living to the end of the process. They are defined in one
// translation unit in this order, so they are constructed in it. The engine
// and the model include this header, so the objects of Qt GUI types (key
// skins, splash font) live beside their users in ui/, and the trace colour
// tables with the channel, as COLORREF values.

using ComplexF = std::complex<float>;
using ComplexD = std::complex<double>;

constexpr int kPointCapacity = 20001; // per-point arrays always hold this many

// Electronic-calibration work records.
struct EcalFourPortWorkRecord
{
    std::array<std::uint8_t, 128016> lead;
    std::array<std::array<ComplexF, 64004>, 4> a;
    std::array<std::array<ComplexF, 96006>, 4> b;
};
struct EcalTwoPortWorkRecord
{
    std::array<std::uint8_t, 24> header;
    std::array<std::array<ComplexF, 40002>, 4> a;
    std::array<std::array<ComplexF, 20001>, 4> b;
};
struct EcalStateRecord
{
    std::array<std::array<ComplexF, 80004>, 4> a;
    std::array<std::array<ComplexF, 120006>, 4> b;
};

extern EcalFourPortWorkRecord g_EcalFourPortWork;
extern EcalTwoPortWorkRecord g_EcalTwoPortWork;
extern EcalStateRecord g_EcalState;
extern std::string g_EcalLogText;     // text of the next "ECAL.log" line
extern std::string g_EcalFileLogText; // characterisation-file and module-flash functions
extern EcalTwoPortWorkRecord g_EcalCharacterisationData;
extern std::vector<std::string> g_EcalCharacterisationList;

// Fixture-simulation constants and work values.
extern std::array<ComplexD, 4> g_BalancedMatchConst; // each 1 + 0j
extern std::array<ComplexD, 7> g_MixedModeWork;      // each 0 + 0j

extern std::vector<std::string> g_FileManagerExtList; // from a "|"-separated filter text
// (the trace colour tables g_TraceColorTable and g_MemTraceColorTable stand
// here: model/channel.cpp, behind CChannel::GetTraceColor)

extern std::recursive_mutex g_Vxi11ReplyLock;

// (the key skins g_KeySkinImages stand here: ui/keyskins.h; the splash font
// g_pSplashFont: ui/splashwnd.h)

// (the configuration record stands here: core/appconfig.h, `Config()`)

// Unnamed auto-reset event, initially signalled; used only through
// ThreadUtils::CSyncEvent around parameter changes.
extern platform::EventHandle g_hParamGuardEvent;
// Guards every trace data array and channel stimulus array. A thread that
// takes a channel's own lock as well takes the channel's first.
extern std::recursive_mutex TraceDataCritSect;
extern platform::MutexHandle g_hMutex;        // "mutex"
extern platform::MutexHandle g_hTraceMutex;   // "TraceMutex"
extern platform::MutexHandle g_hChannelMutex; // "ChannelMutex"

extern std::vector<std::pair<int, int>> PortPairList;

// Sweep path table: a header and 16 records of 64 bytes.
struct SweepPathTable
{
    std::int32_t header = 0;
    std::array<std::array<std::uint8_t, 64>, 16> records{};
};
extern SweepPathTable g_SweepPathTable;
extern std::array<std::vector<int>, 4> g_PathPortLists;

extern std::string InstrumentTitleBase; // "QM300+" until the main window sets the title
// (the instrument IP text is g_InstrumentIp: core/settings.h)

extern std::array<std::array<std::uint8_t, 40>, 401> g_SweepBlockTableA;
extern std::array<std::array<std::uint8_t, 64>, 401> g_SweepBlockTableB;
extern std::array<double, 10001> g_IqCaptureBuffer;
extern std::vector<int> g_ChannelWorkList;

// The per-point correction buffer: the sixteen elements of a 4 x 4 complex
// S-matrix over 20001 points each. Zero from the start without a page
// touched: a run that never fills it pays neither start-up time nor memory.
constexpr int kSParamMatrix4Values = 16;
extern PointArray<ComplexD> g_pCorrectionBufferA;

struct SweepPortFlagsRecord
{
    int count = 0;
    std::array<int, 4> port{1, 1, 1, 1};
};
extern std::array<SweepPortFlagsRecord, 16> SweepPortFlags;

extern std::deque<int> RefreshQueue; // channel indexes waiting for a redraw
extern platform::MutexHandle g_hRefreshQueueLock;

extern CErrCorr* g_pErrCorr; // the error-correction calculator
extern Clineref* g_pLineRef; // the TRL calculator

extern std::string g_RequestFilePath; // file named by save and recall requests

struct PowerSensorRecord
{
    int value = 0;
    std::string resource = "USB::0x0aad::0x0178";
};
extern PowerSensorRecord g_PowerSensor;

extern std::string g_LinkLogText; // text of the next "USB.log" line
extern std::string g_MsgBoxText;  // text and caption of the open box
extern std::string g_MsgBoxCaption;

// Set by the input router on every click, key and command; read and cleared by
// the display refresh under UserActivityLock.
extern int UserActivityFlag;
extern std::recursive_mutex UserActivityLock;
// The user-activity flag under its lock (read and cleared by display refresh).
int GetUserInputFlag();
void SetUserInputFlag(int value);
