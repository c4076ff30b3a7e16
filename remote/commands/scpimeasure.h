#pragma once

#include <vector>

// What the measurement command groups (SENSe, SOURce, TRIGger, INITiate,
// CALCulate) share: channel and trace lookup with their checks, and the
// guards of the named "mutex" and of the settings event.
#include <string>

#include "remote/core/scpicommandrecord.h"
#include "remote/core/scpiheadertable.h"
#include "remote/core/scpiparams.h"
#include "remote/core/scpiregistry.h"
#include "remote/core/scpireply.h"

class CChannel;
class CTrace;
namespace ops
{
class IPortExtensionHost;
}

// The channel of a 1-based number that ScpiCheckChannel accepts, or null
// (nothing queued).
CChannel* ScpiChannel(int channel);

// True when the channel exists and the trace (1-based) lies from 1 to the
// channel's trace count; otherwise error 50 for the channel or 51 for the
// trace is queued.
bool ScpiCheckChannelTrace(int channel, int trace);
// The same for a decoded record, as a header row's step.
bool ScpiRecordTraceExists(const ScpiCommandRecord& record);
inline constexpr ScpiStep kScpiCheckChannelTrace = ScpiCheckStep(ScpiRecordTraceExists);

// The trace of a 1-based trace number, -1 for the channel's active trace;
// null when the channel or the trace does not exist (nothing queued).
CTrace* ScpiTrace(int channel, int trace);
int ScpiTraceIndex(int channel, int trace); // 0-based, -1 when none

// Port numbers of a receiver or S-parameter name; true when both lie from
// 1 to the instrument's port count.
bool ScpiReceiverPorts(const std::string& name, int& row, int& column);

// Sends an integer reply formatted by a printf pattern ("%d", "%+d").
void ScpiSendNumber(const char* pattern, int value);

// The SENSe correction commands' view of the program for the automatic port
// extension (the calibration workers' host).
ops::IPortExtensionHost& ScpiPortExtensionHost();

// Holds the named "mutex" of the host for a scope.
class ScpiSettingsGuard
{
  public:
    ScpiSettingsGuard();
    ~ScpiSettingsGuard();
    ScpiSettingsGuard(const ScpiSettingsGuard&) = delete;
    ScpiSettingsGuard& operator=(const ScpiSettingsGuard&) = delete;
};

// Spaces apart changes of trace settings: waits at most 10 ms for the
// settings event, then goes on whether it came or not.
class ScpiTraceSettingsGuard
{
  public:
    ScpiTraceSettingsGuard();
    ~ScpiTraceSettingsGuard();
    ScpiTraceSettingsGuard(const ScpiTraceSettingsGuard&) = delete;
    ScpiTraceSettingsGuard& operator=(const ScpiTraceSettingsGuard&) = delete;
};

// SENSe correction (codes 617 to 852): the decoder of the headers
// below SENS<ch>:CORR (-1 for the data queries of the table) and the
// handlers, false when the code is not theirs.
// SENSe's rows, below SENS<ch> (scpisense.cpp), and the correction's,
// below SENS<ch>:CORR (scpisensecal.cpp).
extern const ScpiRowTable kScpiSenseTable;
extern const ScpiRowTable kScpiSenseCorrectionTable;
bool ScpiSenseCorrection(const ScpiNodeList& header, ScpiCommandRecord& record);

// SENS:CORR:EXT (scpisenseportext.cpp): its rows below SENS:CORR, its
// codes, and its executor (false for a code not its own); the join of its
// automatic worker.
extern const ScpiRowTable kScpiSenseExtensionTable;
bool ScpiIsPortExtensionCode(std::uint32_t code);
bool ScpiSensePortExtension(CChannel& channel, const ScpiNodeList& header, const ScpiCommandRecord& record);
void ScpiJoinAutoExtension();
// The kit commands below SENS<ch>:CORR:COLL:CKIT (codes 708 to 770): the
// decoder, and the handlers on the channel's kit, false when the code is
// not theirs.
extern const ScpiRowTable kScpiSenseKitTable;
bool ScpiSenseKit(CChannel& channel, const ScpiCommandRecord& record);
// SENS<ch>:CORR:PORT:IMP?: the decoder of its table, and its reply, false
// when the code is not its.
extern const ScpiRowTable kScpiSenseFixedTable;
bool ScpiSenseCorrectionFixed(const ScpiCommandRecord& record);
// Splits a port list given as one integer into `count` digits from the left,
// each from 1 to `portCount`; empty when the value is no such list.
std::vector<int> ScpiSplitPorts(int value, int count, int portCount);
// The error-coefficient commands below SENS<ch>:CORR:COEF and CORR:TYPE<tr>?
// (codes 648 to 658 and 666): decoder and handlers as above.
extern const ScpiRowTable kScpiSenseCoefficientTable;
bool ScpiSenseCoefficient(ScpiCommandRecord& record);
// The electronic-calibration commands below SENS<ch>:CORR:COLL:ECAL (codes
// 785 to 802): decoder and handlers as above.
extern const ScpiRowTable kScpiSenseEcalTable;
bool ScpiSenseEcal(ScpiCommandRecord& record);
// How long a running electronic calibration may still take (ms) with
// sweeps of this many seconds; 0 while none runs.
unsigned ScpiEcalOperationMs(double sweepSeconds);
// Waits for the remote standard and port-extension workers to end: before the host they use goes
// (each ends within its wait's slice once no measurement thread runs).
void ScpiJoinCalStandard();
// SENSe handlers of the data queries and the Touchstone save.
void ScpiSenseData(ScpiCommandRecord& record, std::string& reply);
// SENSe handlers of sweep and stimulus; false when the code is not theirs.
bool ScpiSenseSweep(const ScpiNodeList& header, ScpiCommandRecord& record, std::string& reply);
// SENSe segment table (codes 592 to 612) and the queries of the sweep, pulse
// and frequency-offset settings the analyzer does not have (878 to 932);
// false when the code is not theirs.
bool ScpiSenseSegment(ScpiCommandRecord& record, std::string& reply);
bool ScpiSenseFixed(ScpiCommandRecord& record, std::string& reply);

// The executor of a CALCulate family: the channel checked first (error 50),
// then the family's handler, whose reply is sent when it gives one.
template <bool (*Handler)(ScpiCommandRecord&, std::string&)>
void ScpiCalcFamilyExecutor(const ScpiNodeList&, ScpiCommandRecord& record)
{
    std::string reply;
    if (!ScpiCheckChannel(record.channel))
        return;
    if (Handler(record, reply))
        ScpiSendReply(reply);
}

// The CALCulate families below the CALC root, each a group of its own
// codes and executor (the root's rows lead to their tables).
const ScpiCommandGroup& ScpiCalcMathGroup();    // scpicalcmath.cpp
const ScpiCommandGroup& ScpiCalcDataGroup();    // scpicalcdata.cpp
const ScpiCommandGroup& ScpiCalcMarkerGroup();  // scpimarker.cpp
const ScpiCommandGroup& ScpiCalcLimitGroup();   // scpicalclimit.cpp
const ScpiCommandGroup& ScpiCalcRippleGroup();  // scpicalclimit.cpp
const ScpiCommandGroup& ScpiCalcTimeGroup();    // scpicalctime.cpp
const ScpiCommandGroup& ScpiCalcCaptureGroup(); // scpicalccapture.cpp
const ScpiCommandGroup& ScpiCalcFixtureGroup(); // scpicalcfixture.cpp

// CALCulate: trace definition and format (codes 149 to 259), data queries
// and hold (139 to 148, 413 to 415). Each returns true when the reply text
// is to be sent.
bool ScpiCalcTrace(ScpiCommandRecord& record, std::string& reply);
bool ScpiCalcData(ScpiCommandRecord& record, std::string& reply);
extern const ScpiRowTable kScpiCalcDataTable; // CALC:DATA
extern const ScpiRowTable kScpiCalcHoldTable; // CALC:HOLD
// CALCulate electrical delay, phase offset and data math (codes 123 to 138,
// 248 to 250): the CORR subtree of four nodes or more and the MATH subtree
// of three nodes.
extern const ScpiRowTable kScpiCalcCorrectionTable; // CALC:CORR
extern const ScpiRowTable kScpiCalcConversionTable; // CALC:CONV
extern const ScpiRowTable kScpiCalcMathTable;       // CALC:MATH
bool ScpiCalcMath(ScpiCommandRecord& record, std::string& reply);
// CALCulate:MARKer (codes 187 to 247) and :MST (151 to 159): the decoders of
// the subtrees and the handlers; the handler returns true when the reply text
// is to be sent.
extern const ScpiRowTable kScpiCalcMarkerTable;     // CALC:MARK
extern const ScpiRowTable kScpiCalcStatisticsTable; // CALC:MST
bool ScpiCalcMarker(ScpiCommandRecord& record, std::string& reply);
// CALCulate limit line (codes 160 to 174): the decoder of the nodes after
// "LIM" and the handlers.
extern const ScpiRowTable kScpiCalcLimitTable; // CALC:LIM
bool ScpiCalcLimit(ScpiCommandRecord& record, std::string& reply);
// "RLIM" and the handlers (codes 175 to 186).
extern const ScpiRowTable kScpiCalcRippleTable; // CALC:RLIM
bool ScpiCalcRipple(ScpiCommandRecord& record, std::string& reply);
// CALCulate smoothing (260 to 263), time-domain transform (264 to 292) and
// time gate (293 to 306).
extern const ScpiRowTable kScpiCalcSmoothingTable; // CALC:SMO
extern const ScpiRowTable kScpiCalcTransformTable; // CALC:TRAN
extern const ScpiRowTable kScpiCalcGateTable;      // CALC:FILT
bool ScpiCalcTime(ScpiCommandRecord& record, std::string& reply);
// CALCulate IQ capture (codes 416 to 423): the decoder of the nodes from
// "SWIT" on and the handlers.
extern const ScpiRowTable kScpiCalcCaptureTable; // CALC:SWIT
bool ScpiCalcCapture(ScpiCommandRecord& record, std::string& reply);
// CALCulate fixture simulator (codes 307 to 412).
extern const ScpiRowTable kScpiCalcFixtureTable; // CALC:FSIM
bool ScpiCalcFixture(ScpiCommandRecord& record, std::string& reply);

// The trace a CALCulate command addresses (its active trace without a TRAC
// node); null with error 50 or 51 queued.
CTrace* ScpiAddressedTrace(const ScpiCommandRecord& record);
