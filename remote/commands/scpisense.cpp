// SENSe: the channel's sweep, stimulus and data. The rows test the
// subtrees in a fixed order (CORR first, then OFFS with two nodes, AVER,
// BAND/BWID, SNP, CORR:DATA, FREQ, ROSC, SEGM, DATA, SWE, PULS, OFFS);
// a header none of them takes is undefined.
#include <algorithm>
#include <cctype>

#include "remote/commands/scpimeasure.h"
#include "remote/commands/scpiroots.h"
#include "remote/commands/scpisensecodes.h"
#include "remote/core/scpidecoder.h"
#include "remote/core/scpierrorqueue.h"
#include "remote/core/scpiheadertable.h"
#include "remote/core/scpihost.h"
#include "remote/core/scpiparams.h"
#include "remote/core/scpireply.h"

namespace
{
using W = ScpiWords;
using P = ScpiParam;
constexpr auto kU = kScpiUndefined;
constexpr std::uint32_t kSetOnly = kScpiSetFormOnly;
constexpr std::uint32_t kUndef = kScpiUndefined;

// SNP<n>:FORMAT<f>:SAVE: the parameter count and the format in the suffixes,
// each read from the end of the keyword's short form (SNP, FORM) so that
// FORM2 and FORMAT2 both give 2.
constexpr std::uint8_t kSnpKeywordLength = 3;
constexpr std::uint8_t kFormKeywordLength = 4;
constexpr ScpiStep kSnpNumbers[] = {ScpiSuffixStep(1, kSnpKeywordLength, ScpiField::Index1),
                                    ScpiSuffixStep(2, kFormKeywordLength, ScpiField::Index2)};

// A table or state list from the node's text; none at all is -109. A
// catalog's or a data query's list; none is -220.
constexpr ScpiHeaderRow kSenseRows[] = {
    // the frequency offset's state: off, the sweep has none
    {2, false, W{"OFFS"}, kOffsetQuery, kUndef},
    // averaging
    {3, false, W{"AVER", "CLE"}, kU, kAverageClear},
    {3, false, W{"AVER", "COUN"}, kAverageCountQuery, kAverageCountSet, P::Int},
    {2, false, W{"AVER"}, kAverageQuery, kAverageSet, P::Bool},
    {3, false, W{"AVER", "STAT"}, kAverageQuery, kAverageSet, P::Bool},
    // IF bandwidth
    {2, false, W{"BAND"}, kBandwidthQuery, kBandwidthSet, P::Real},
    {2, false, W{"BWID"}, kBandwidthQuery, kBandwidthSet, P::Real},
    {3, false, W{"BAND", "RES"}, kBandwidthQuery, kBandwidthSet, P::Real, 3},
    {3, false, W{"BWID", "RES"}, kBandwidthQuery, kBandwidthSet, P::Real, 3},
    // Touchstone save: SNP<n>:FORMAT<f>:SAVE name
    ScpiHeaderRow{4, false, W{"SNP", "FORM", "SAVE"}, kUndef, kSnpFormatSaveSet, P::String}.Steps(
        kSnpNumbers),
    // calibrated parameters and their data
    ScpiHeaderRow{4, false, W{"CORR", "DATA", "CDAT"}, kCorrectionDataCorrectedQuery, kUndef,
                  P::ListOrInvalid}
        .QueryReadsParam(),
    {4, false, W{"CORR", "DATA", "CAT"}, kCorrectionDataCatalogQuery, kUndef},
    // frequencies
    {3, false, W{"FREQ", "DATA"}, kFrequencyDataQuery, kUndef},
    {3, false, W{"FREQ", "CENT"}, kFrequencyCenterQuery, kFrequencyCenterSet, P::Real},
    {3, false, W{"FREQ", "SPAN"}, kFrequencySpanQuery, kFrequencySpanSet, P::Real},
    {3, false, W{"FREQ", "STAR"}, kFrequencyStartQuery, kFrequencyStartSet, P::Real},
    {3, false, W{"FREQ", "STOP"}, kFrequencyStopQuery, kFrequencyStopSet, P::Real},
    {3, false, W{"FREQ", "FIX"}, kFrequencyFixedQuery, kFrequencyFixedSet, P::Real, 3},
    {4, false, W{"FREQ", "CW", "FIX"}, kFrequencyFixedQuery, kFrequencyFixedSet, P::Real, 3},
    {2, false, W{"FREQ"}, kFrequencyQuery, kFrequencySet, P::Real},
    // reference oscillator
    {3, false, W{"ROSC", "SOUR"}, kReferenceOscillatorSourceQuery, kUndef},
    // segment table
    {3, false, W{"SEGM", "DATA"}, kSegmentDataQuery, kSegmentDataSet, P::ListOrMissing},
    // The rows run upward without overlap: no arbitrary segments (only the
    // query).
    {3, false, W{"SEGM", "ARB"}, kSegmentArbitraryQuery, kUndef},
    {4, false, W{"SEGM", "SWE", "POIN"}, kSegmentSweepPointsQuery, kUndef},
    {4, false, W{"SEGM", "SWE", "TIME"}, kSegmentSweepTimeQuery, kUndef},
    {5, false, W{"SEGM", "SWE", "TIME", "DATA"}, kSegmentSweepTimeQuery, kUndef},
    // No sweep lock, and no IF bandwidth or power of a port's own in a row:
    // only the queries of their states, which answer off.
    {4, false, W{"SEGM", "SLOC", "STAT"}, kSegmentSweepLockStateQuery, kUndef},
    {6, false, W{"SEGM", "LIST", "BWID", "PORT", "STAT"}, kSegmentListBandwidthPortStateQuery, kUndef},
    {5, false, W{"SEGM", "LIST", "CONT", "DATA"}, kSegmentListControlDataQuery, kSegmentListControlDataSet,
     P::ListOrMissing},
    // Every row's state is taken: the state control is always on.
    {5, false, W{"SEGM", "LIST", "CONT", "STAT"}, kSegmentListControlStateQuery, kUndef},
    {6, false, W{"SEGM", "LIST", "POW", "PORT", "STAT"}, kSegmentListPowerPortStateQuery, kUndef},
    // per-point data arrays
    ScpiHeaderRow{3, false, W{"DATA", "CORR"}, kDataCorrectionQuery, kUndef, P::String}.QueryReadsParam(),
    ScpiHeaderRow{3, false, W{"DATA", "RAWD"}, kDataRawQuery, kUndef, P::String}.QueryReadsParam(),
    // points, type and delay
    {3, false, W{"SWE", "POIN"}, kSweepPointsQuery, kSweepPointsSet, P::Int},
    // The sweep type word is the node's text after "TYPE".
    {3, false, W{"SWE", "TYPE"}, kSweepTypeQuery, kSweepTypeSet, P::TextAfterWord},
    {3, false, W{"SWE", "DEL"}, kSweepDelayQuery, kSweepDelaySet, P::Real, 3},
    {4, false, W{"SWE", "MEAS", "DEL"}, kSweepMeasureDelayQuery, kSweepMeasureDelaySet, P::Real, 3},
    // What the sweep is without a setting for it: stepped, from start to
    // stop, with no spur avoidance and no sweep lock. Only the queries.
    {3, false, W{"SWE", "ASP"}, kSweepAspuriousQuery, kUndef},
    {3, false, W{"SWE", "GEN"}, kSweepGenerationQuery, kUndef},
    {3, false, W{"SWE", "REV"}, kSweepReverseQuery, kUndef},
    {4, false, W{"SWE", "SLOC", "STAT"}, kSweepSweepLockStateQuery, kUndef},
    // No pulsed measurement and no pulse generator: the queries answer off.
    {3, false, W{"SWE", "PULS"}, kSweepPulseQuery, kUndef},
    {3, false, W{"PULS1", "OUTP"}, kPulse1OutputQuery, kUndef},
    {3, false, W{"PULS2", "OUTP"}, kPulse2OutputQuery, kUndef},
    // The sweep runs every port at the channel's frequencies: no frequency
    // offset and no offset adjustment.
    {3, false, W{"OFFS", "ADJ"}, kOffsetAdjustQuery, kUndef},
};

std::string g_reply;

} // namespace

constexpr ScpiRowTable kScpiSenseTable{kSenseRows};

namespace
{
// SENS<ch>: the channel in the root's suffix; CORR leads to the correction's
// table, which leaves its data queries to the SENS rows.
constexpr ScpiHeaderRow kSenseBodyRows[] = {
    ScpiSubtree(3, W{"CORR"}, kScpiSenseCorrectionTable),
    ScpiSubtree(1, W{}, kScpiSenseTable),
};
constexpr ScpiRowTable kSenseBodyTable{kSenseBodyRows};
constexpr ScpiStep kRootChannel[] = {ScpiSuffixStep(0, 4, ScpiField::Channel), kScpiCheckChannel};
constexpr ScpiHeaderRow kSenseRootRows[] = {
    ScpiSubtree(1, W{}, kSenseBodyTable).Steps(kRootChannel),
};
} // namespace

void ScpiExecSense(const ScpiNodeList& header, ScpiCommandRecord& record)
{
    g_reply.clear();
    if (!ScpiCheckChannel(record.channel))
        return;
    if (ScpiSenseCoefficient(record) || ScpiSenseCorrection(header, record) || ScpiSenseEcal(record))
        return;
    if (ScpiSenseSweep(header, record, g_reply) || ScpiSenseSegment(record, g_reply) ||
        ScpiSenseFixed(record, g_reply))
        return;
    ScpiSenseData(record, g_reply);
}

namespace
{
constexpr ScpiRoot kSenseRoots[] = {
    {ScpiRootRank::Sense, ScpiRootTest::Contains, "SENS", kSenseRootRows},
};
constexpr ScpiCodeSpan kSenseCodes[] = {{kOffsetQuery, kOffsetAdjustQuery}};
constexpr ScpiCommandGroup kSenseGroup{"SENSe", kSenseRoots, kSenseCodes, ScpiExecSense};
} // namespace

const ScpiCommandGroup& ScpiSenseGroup()
{
    return kSenseGroup;
}
