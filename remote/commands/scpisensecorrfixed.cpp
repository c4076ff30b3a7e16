// SENSe correction headers kept for compatibility with clients written for
// other instruments: taken without effect, their queries answer fixed texts
// (the receiver, velocity, trigger, frequency-offset, transmission and mixer
// families, and the COLL:DATA and COLL:THRU:ADD headers). The port impedance
// query answers the system impedance.
#include <algorithm>
#include <cstdio>

#include "remote/commands/scpimeasure.h"
#include "remote/commands/scpisensecodes.h"
#include "remote/core/scpiheadertable.h"
#include "remote/core/scpihost.h"
#include "remote/core/scpireply.h"

namespace
{
using W = ScpiWords;
using P = ScpiParam;
constexpr std::uint32_t kSetOnly = kScpiSetFormOnly;

// Below SENS<ch>:CORR, node 3 REC, RVEL, TRIG, OFFS, PORT, TRAN or VMC, in
// the order the decoder tests them.
constexpr ScpiHeaderRow kRows[] = {
    {3, false, W{"CORR", "REC"}, kCorrectionReceiverQuery, kCorrectionReceiverSet},
    {5, false, W{"CORR", "REC", "COLL", "ACQ"}, kSetOnly, kCorrectionReceiverCollectAcquireSet},
    {6, false, W{"CORR", "REC", "COLL", "RCH", "ACQ"}, kSetOnly,
     kCorrectionReceiverCollectReceiverChannelAcquireSet},
    {6, false, W{"CORR", "REC", "COLL", "TCH", "ACQ"}, kSetOnly,
     kCorrectionReceiverCollectTestChannelAcquireSet},
    {5, false, W{"CORR", "REC", "OFFS", "AMPL"}, kCorrectionReceiverOffsetAmplitudeQuery,
     kCorrectionReceiverOffsetAmplitudeSet},
    {4, false, W{"CORR", "RVEL", "COAX"}, kCorrectionVelocityCoaxialQuery, kCorrectionVelocityCoaxialSet,
     P::Real, 2},
    {4, false, W{"CORR", "TRIG", "FREE"}, kCorrectionTriggerFreeRunQuery, kCorrectionTriggerFreeRunSet},
    {4, false, W{"CORR", "OFFS", "CLE"}, kSetOnly, kCorrectionOffsetClearSet},
    {5, false, W{"CORR", "OFFS", "COLL", "CLE"}, kSetOnly, kCorrectionOffsetCollectClearSet},
    {5, false, W{"CORR", "OFFS", "COLL", "DIR"}, kCorrectionOffsetCollectDirectionQuery,
     kCorrectionOffsetCollectDirectionSet},
    {5, false, W{"CORR", "OFFS", "COLL", "ECAL"}, kSetOnly, kCorrectionOffsetCollectEcalSet},
    {5, false, W{"CORR", "OFFS", "COLL", "LOAD"}, kSetOnly, kCorrectionOffsetCollectLoadSet},
    {5, false, W{"CORR", "OFFS", "COLL", "OPEN"}, kSetOnly, kCorrectionOffsetCollectOpenSet},
    {5, false, W{"CORR", "OFFS", "COLL", "PMET"}, kSetOnly, kCorrectionOffsetCollectPowerMeterSet},
    {5, false, W{"CORR", "OFFS", "COLL", "SHOR"}, kSetOnly, kCorrectionOffsetCollectShortSet},
    {5, false, W{"CORR", "OFFS", "COLL", "THRU"}, kSetOnly, kCorrectionOffsetCollectThruSet},
    {5, false, W{"CORR", "OFFS", "COLL", "SAVE"}, kSetOnly, kCorrectionOffsetCollectSaveSet},
    {6, false, W{"CORR", "OFFS", "COLL", "METH", "SMIX2"}, kSetOnly,
     kCorrectionOffsetCollectMethodScalarMixerSet},
    // Every port has the system impedance (SENS:CORR:IMP sets it).
    {4, false, W{"CORR", "PORT", "IMP"}, kCorrectionPortImpedanceQuery, kScpiUndefined},
    {5, false, W{"CORR", "TRAN", "TIME", "FREQ"}, kCorrectionTransformTimeFrequencyQuery,
     kCorrectionTransformTimeFrequencySet},
    {5, false, W{"CORR", "TRAN", "TIME", "LOSS"}, kCorrectionTransformTimeLossQuery,
     kCorrectionTransformTimeLossSet},
    {5, false, W{"CORR", "TRAN", "TIME", "RVEL"}, kCorrectionTransformTimeVelocityQuery,
     kCorrectionTransformTimeVelocitySet},
    {5, false, W{"CORR", "TRAN", "TIME", "STAT"}, kCorrectionTransformTimeStateQuery,
     kCorrectionTransformTimeStateSet},
    {6, false, W{"CORR", "VMC", "COLL", "ECAL", "SAVE"}, kSetOnly, kCorrectionVectorMixerCollectEcalSaveSet},
    {5, false, W{"CORR", "VMC", "COLL", "PORT"}, kCorrectionVectorMixerCollectPortQuery,
     kCorrectionVectorMixerCollectPortSet},
    {6, false, W{"CORR", "VMC", "COLL", "LO", "FREQ"}, kCorrectionVectorMixerCollectLoFrequencyQuery,
     kCorrectionVectorMixerCollectLoFrequencySet},
    {6, false, W{"CORR", "VMC", "COLL", "IF", "SEL"}, kCorrectionVectorMixerCollectIfSelectQuery,
     kCorrectionVectorMixerCollectIfSelectSet},
    {5, false, W{"CORR", "VMC", "COLL", "LOAD"}, kSetOnly, kCorrectionVectorMixerCollectLoadSet},
    {5, false, W{"CORR", "VMC", "COLL", "OPEN"}, kSetOnly, kCorrectionVectorMixerCollectOpenSet},
    {5, false, W{"CORR", "VMC", "COLL", "SHOR"}, kSetOnly, kCorrectionVectorMixerCollectShortSet},
    {5, false, W{"CORR", "VMC", "COLL", "OPT"}, kCorrectionVectorMixerCollectOptionQuery,
     kCorrectionVectorMixerCollectOptionSet},
    {5, false, W{"CORR", "VMC", "COLL", "SAVE"}, kSetOnly, kCorrectionVectorMixerCollectSaveSet},
};

// Query codes and their answers; "" is zero in the real format.
struct Answer
{
    std::uint32_t code;
    const char* text;
};
constexpr Answer kAnswers[] = {
    {kImpedanceAutoQuery, "0"},
    {kPropagationQuery, "0"},
    {kCorrectionReceiverQuery, ""},
    {kCorrectionReceiverOffsetAmplitudeQuery, ""},
    {kCorrectionVelocityCoaxialQuery, ""},
    {kCorrectionTriggerFreeRunQuery, "+1"},
    {kCorrectionOffsetCollectDirectionQuery, "FORW"},
    {kCorrectionTransformTimeFrequencyQuery, ""},
    {kCorrectionTransformTimeLossQuery, ""},
    {kCorrectionTransformTimeVelocityQuery, ""},
    {kCorrectionTransformTimeStateQuery, ""},
    {kCorrectionVectorMixerCollectPortQuery, ""},
    {kCorrectionVectorMixerCollectLoFrequencyQuery, ""},
    {kCorrectionVectorMixerCollectIfSelectQuery, ""},
    {kCorrectionVectorMixerCollectOptionQuery, ""},
    {kDataIsolationQuery, "1"},
    {kDataLoadQuery, "1"},
    {kDataOpenQuery, "1"},
    {kDataShortQuery, "1"},
    {kDataThruMatchQuery, "1"},
    {kDataThruTransmissionQuery, "1"},
    {kThruAddDelayQuery, "0"},
    {kThruAddLengthQuery, "0"},
    {kThruAddUnitQuery, "0"},
    {kThruAddMediumQuery, "0"},
    {kThruAddPermittivityQuery, "0"},
    {kThruAddCutoffQuery, "0"},
};

bool IsFixedCode(std::uint32_t code)
{
    return code == kImpedanceAuto || code == kImpedanceAutoQuery ||
           (code >= kThruAddDelay && code <= kThruAddFullTwoPortComplete) ||
           (code >= kDataIsolation && code <= kDataThruTransmissionQuery) ||
           (code >= kCorrectionOffsetClearSet && code <= kCorrectionVectorMixerCollectSaveSet);
}
} // namespace

constexpr ScpiRowTable kScpiSenseFixedTable{kRows};

bool ScpiSenseCorrectionFixed(const ScpiCommandRecord& record)
{
    if (record.code == kCorrectionPortImpedanceQuery)
    {
        char text[32];
        std::snprintf(text, sizeof text, "%.12g", ScpiHost().SystemZ0());
        ScpiSendReply(text);
        return true;
    }
    if (!IsFixedCode(record.code))
        return false;
    const auto it = std::find_if(std::begin(kAnswers), std::end(kAnswers),
                                 [&](const Answer& a) { return a.code == record.code; });
    if (it == std::end(kAnswers))
        return true; // a set form: taken without effect
    if (*it->text)
        ScpiSendReply(it->text);
    else
    {
        std::string reply;
        ScpiAppendReal(reply, 0.0);
        ScpiSendReply(reply);
    }
    return true;
}
