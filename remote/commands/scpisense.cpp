// SENSe: the channel's sweep, stimulus and data. The decoder tests the
// subtrees in a fixed order (OFFS with two nodes, AVER, BAND/BWID, SNP,
// CORR, FREQ, ROSC, SEGM, DATA, SWE, ...); a header none of them takes is
// undefined.
#include <algorithm>
#include <cctype>

#include "remote/commands/scpimeasure.h"
#include "remote/commands/scpiroots.h"
#include "remote/core/scpidecoder.h"
#include "remote/core/scpierrorqueue.h"
#include "remote/core/scpiheadertable.h"
#include "remote/core/scpihost.h"
#include "remote/core/scpiparams.h"
#include "remote/core/scpireply.h"

namespace
{
using W = std::array<const char*, 5>;
using P = ScpiParam;
constexpr std::uint32_t kSetOnly = kScpiSetFormOnly;
constexpr std::uint32_t kUndef = kScpiUndefined;

constexpr ScpiHeaderRow kSenseRows[] = {
    // fixed answer of the offset subtree
    {2, false, W{"OFFS"}, 582, kUndef},
    // averaging
    {3, false, W{"AVER", "CLE"}, kSetOnly, 587},
    {3, false, W{"AVER", "COUN"}, 586, 585, P::Int},
    {2, false, W{"AVER"}, 584, 583, P::Bool},
    {3, false, W{"AVER", "STAT"}, 584, 583, P::Bool},
    // IF bandwidth
    {2, false, W{"BAND"}, 589, 588, P::Real},
    {2, false, W{"BWID"}, 589, 588, P::Real},
    {3, false, W{"BAND", "RES"}, 589, 588, P::Real, 3},
    {3, false, W{"BWID", "RES"}, 589, 588, P::Real, 3},
    // Touchstone save: SNP<n>:FORMAT<f>:SAVE name
    {4, false, W{"SNP", "FORM", "SAVE"}, kUndef, 876, P::String},
    // calibrated parameters and their data
    {4, false, W{"CORR", "DATA", "CDAT"}, 804, kUndef},
    {4, false, W{"CORR", "DATA", "CAT"}, 803, kUndef},
    // frequencies
    {3, false, W{"FREQ", "DATA"}, 867, kUndef},
    {3, false, W{"FREQ", "CENT"}, 860, 859, P::Real},
    {3, false, W{"FREQ", "SPAN"}, 862, 861, P::Real},
    {3, false, W{"FREQ", "STAR"}, 864, 863, P::Real},
    {3, false, W{"FREQ", "STOP"}, 866, 865, P::Real},
    {3, false, W{"FREQ", "FIX"}, 858, 857, P::Real, 3},
    {4, false, W{"FREQ", "CW", "FIX"}, 858, 857, P::Real, 3},
    {2, false, W{"FREQ"}, 856, 855, P::Real},
    // reference oscillator
    {3, false, W{"ROSC", "SOUR"}, 590, kUndef},
    // per-point data arrays
    {3, false, W{"DATA", "CORR"}, 853, kUndef},
    {3, false, W{"DATA", "RAWD"}, 854, kUndef},
    // points, type and delay
    {3, false, W{"SWE", "POIN"}, 869, 868, P::Int},
    {3, false, W{"SWE", "TYPE"}, 870, 871},
    {3, false, W{"SWE", "DEL"}, 872, 873, P::Real, 3},
    {4, false, W{"SWE", "MEAS", "DEL"}, 874, 875, P::Real, 3},
};

std::string g_reply;

std::string Trimmed(const std::string& text)
{
    const auto first = text.find_first_not_of(' ');
    if (first == std::string::npos)
        return {};
    const auto last = text.find_last_not_of(' ');
    return text.substr(first, last - first + 1);
}

// The parameters the table cannot read: query parameters and the sweep
// type word, which is the node's text after "TYPE".
int DecodeParameters(ScpiCommandRecord& record)
{
    const std::string& last = ScpiHeaderNodes.back();
    switch (record.code)
    {
    case 853:
    case 854:
        return ScpiParseString(last, 4, record.text);
    case 804:
        if (!ScpiParseString(last, 4, record.text))
            return 0;
        ScpiSplitList(record.text);
        if (ScpiParameterList.empty())
        {
            ScpiPushError(-220);
            return 0;
        }
        return 1;
    case 871:
        record.text = Trimmed(last.size() > 4 ? last.substr(4) : std::string());
        return 1;
    case 876:
        ScpiGetHeaderSuffix(ScpiHeaderNodes[1], 3, record.index1);
        ScpiGetHeaderSuffix(ScpiHeaderNodes[2], 6, record.index2);
        return 1;
    default:
        return 1;
    }
}
} // namespace

int ScpiDecodeSense(ScpiCommandRecord& record)
{
    ScpiGetHeaderSuffix(ScpiHeaderNodes.front(), 4, record.channel);
    if (!ScpiCheckChannel(record.channel))
        return 0;
    if (ScpiNodeContains(1, "CORR") && ScpiHeaderNodes.size() >= 3)
        if (const int decoded = ScpiDecodeSenseCorrection(record); decoded >= 0)
            return decoded;
    if (!ScpiDecodeByTable(kSenseRows, record))
        return 0;
    return DecodeParameters(record);
}

void ScpiExecSense(ScpiCommandRecord& record)
{
    g_reply.clear();
    if (!ScpiCheckChannel(record.channel))
        return;
    if (ScpiSenseCoefficient(record) || ScpiSenseCorrection(record))
        return;
    if (ScpiSenseSweep(record, g_reply))
        return;
    ScpiSenseData(record, g_reply);
}
