// SENS<ch>:CORR:PORT:IMP?: every port has the system impedance, which
// SENS<ch>:CORR:IMP sets; the query answers it.
#include <cstdio>

#include "remote/commands/scpimeasure.h"
#include "remote/commands/scpisensecodes.h"
#include "remote/core/scpiheadertable.h"
#include "remote/core/scpihost.h"
#include "remote/core/scpireply.h"

namespace
{
using W = ScpiWords;

// Below SENS<ch>:CORR:PORT.
constexpr ScpiHeaderRow kRows[] = {
    {4, false, W{"CORR", "PORT", "IMP"}, kCorrectionPortImpedanceQuery, kScpiUndefined},
};
} // namespace

constexpr ScpiRowTable kScpiSenseFixedTable{kRows};

bool ScpiSenseCorrectionFixed(const ScpiCommandRecord& record)
{
    if (record.code != kCorrectionPortImpedanceQuery)
        return false;
    char text[32];
    std::snprintf(text, sizeof text, "%.12g", ScpiHost().SystemZ0());
    ScpiSendReply(text);
    return true;
}
