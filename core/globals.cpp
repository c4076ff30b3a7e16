/*
 * Defines the shared objects of the process and the few functions that reach the configuration and
 * the user-activity flag. Within this unit construction runs from top to bottom, so an object may
 * rely on those above it, and destruction at exit runs the other way. Other units have no such
 * guarantee during their own static initialisation.
 */
#include "core/globals.h"

#include "core/appconfig.h"
#include "errcorr.h"
#include "lineref.h"

// Construction order matters (named objects first created here); keep it.

EcalFourPortWorkRecord g_EcalFourPortWork{};
EcalTwoPortWorkRecord g_EcalTwoPortWork{};
EcalStateRecord g_EcalState{};
std::string g_EcalLogText;
std::string g_EcalFileLogText;
EcalTwoPortWorkRecord g_EcalCharacterisationData{};
std::vector<std::string> g_EcalCharacterisationList;
std::array<ComplexD, 4> g_BalancedMatchConst{ComplexD(1, 0), ComplexD(1, 0), ComplexD(1, 0), ComplexD(1, 0)};
std::array<ComplexD, 7> g_MixedModeWork{};
std::vector<std::string> g_FileManagerExtList;
std::recursive_mutex g_Vxi11ReplyLock;
AppConfig g_AppConfig;
platform::EventHandle g_hParamGuardEvent = platform::CreateEvent("", true);
std::recursive_mutex TraceDataCritSect;
platform::MutexHandle g_hMutex = platform::CreateMutex("mutex");
platform::MutexHandle g_hTraceMutex = platform::CreateMutex("TraceMutex");
platform::MutexHandle g_hChannelMutex = platform::CreateMutex("ChannelMutex");
std::vector<std::pair<int, int>> PortPairList;
SweepPathTable g_SweepPathTable;
std::array<std::vector<int>, 4> g_PathPortLists;
std::string InstrumentTitleBase = "QM300+";
std::array<std::array<std::uint8_t, 40>, 401> g_SweepBlockTableA{};
std::array<std::array<std::uint8_t, 64>, 401> g_SweepBlockTableB{};
std::array<double, 10001> g_IqCaptureBuffer{};
std::vector<int> g_ChannelWorkList;
// 20001 points times 16 matrix elements give 320016 complex values, about 5 MB when filled.
PointArray<ComplexD> g_pCorrectionBufferA(kPointCapacity * kSParamMatrix4Values);
std::array<SweepPortFlagsRecord, 16> SweepPortFlags;
std::deque<int> RefreshQueue;
platform::MutexHandle g_hRefreshQueueLock = platform::CreateMutex("");
// Created after g_AppConfig, so a constructor that reads the configuration finds it built. Held by
// plain pointers, these two objects are not destroyed by static destruction at exit.
CErrCorr* g_pErrCorr = new CErrCorr();
Clineref* g_pLineRef = new Clineref();
std::string g_RequestFilePath;
PowerSensorRecord g_PowerSensor;
std::string g_LinkLogText;
std::string g_MsgBoxText;
std::string g_MsgBoxCaption;

int UserActivityFlag = 0;
std::recursive_mutex UserActivityLock;

// Returns the one shared record by reference, so a change made through it is seen by every later
// caller. It takes no lock.
AppConfig& Config()
{
    return g_AppConfig;
}

int GetUserInputFlag()
{
    std::lock_guard lock(UserActivityLock);
    return UserActivityFlag;
}

// Get and Set each lock for themselves only. A caller that must read and clear in one step holds
// UserActivityLock around both, which works because the mutex is recursive.
void SetUserInputFlag(int value)
{
    std::lock_guard lock(UserActivityLock);
    UserActivityFlag = value;
}
