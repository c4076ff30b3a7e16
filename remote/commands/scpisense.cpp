// SENSe: the channel's sweep, stimulus and data. The subtree's rows join the
// table as their commands are built.
#include "remote/commands/scpiroots.h"
#include "remote/core/scpidecoder.h"
#include "remote/core/scpiheadertable.h"
#include "remote/core/scpihost.h"
#include "remote/core/scpiparams.h"
#include "remote/core/scpireply.h"

namespace
{
using W = std::array<const char*, 5>;

constexpr ScpiHeaderRow kSenseRows[] = {
    {3, false, W{"FREQ", "DATA"}, 867, kScpiNextRow},
};

std::string g_reply;
} // namespace

int ScpiDecodeSense(ScpiCommandRecord& record)
{
    ScpiGetHeaderSuffix(ScpiHeaderNodes.front(), 4, record.channel);
    if (!ScpiCheckChannel(record.channel))
        return 0;
    return ScpiDecodeByTable(kSenseRows, record);
}

void ScpiExecSense(ScpiCommandRecord& record)
{
    g_reply.clear();
    if (!ScpiCheckChannel(record.channel))
        return;
    switch (record.code)
    {
    case 867:
    {
        // One value per point; REAL and REAL32 go out as a block.
        const std::vector<double> stimulus = ScpiHost().GetStimulus(record.channel - 1);
        ScpiFormatRealArray(stimulus.data(), static_cast<int>(stimulus.size()), g_reply, ScpiDataFormat);
        if (ScpiDataFormat != kScpiFormatReal && ScpiDataFormat != kScpiFormatReal32)
            ScpiSendReply(g_reply);
        return;
    }
    default:
        return;
    }
}
