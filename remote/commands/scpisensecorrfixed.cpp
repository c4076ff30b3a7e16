// SENSe correction headers kept for compatibility with clients written for
// other instruments: taken without effect, their queries answer fixed texts
// (the receiver, velocity, trigger, frequency-offset, port, transmission and
// mixer families, and the COLL:DATA and COLL:THRU:ADD headers).
#include <algorithm>

#include "remote/commands/scpimeasure.h"
#include "remote/core/scpiheadertable.h"
#include "remote/core/scpireply.h"

namespace
{
using W = ScpiWords;
using P = ScpiParam;
constexpr std::uint32_t kSetOnly = kScpiSetFormOnly;

// Below SENS<ch>:CORR, node 3 REC, RVEL, TRIG, OFFS, PORT, TRAN or VMC, in
// the order the decoder tests them.
constexpr ScpiHeaderRow kRows[] = {
    {3, false, W{"CORR", "REC"}, 824, 823},
    {5, false, W{"CORR", "REC", "COLL", "ACQ"}, kSetOnly, 825},
    {6, false, W{"CORR", "REC", "COLL", "RCH", "ACQ"}, kSetOnly, 826},
    {6, false, W{"CORR", "REC", "COLL", "TCH", "ACQ"}, kSetOnly, 827},
    {5, false, W{"CORR", "REC", "OFFS", "AMPL"}, 829, 828},
    {4, false, W{"CORR", "RVEL", "COAX"}, 822, 821, P::Real, 2},
    {4, false, W{"CORR", "TRIG", "FREE"}, 839, 838},
    {4, false, W{"CORR", "OFFS", "CLE"}, kSetOnly, 805},
    {5, false, W{"CORR", "OFFS", "COLL", "CLE"}, kSetOnly, 806},
    {5, false, W{"CORR", "OFFS", "COLL", "DIR"}, 808, 807},
    {5, false, W{"CORR", "OFFS", "COLL", "ECAL"}, kSetOnly, 809},
    {5, false, W{"CORR", "OFFS", "COLL", "LOAD"}, kSetOnly, 810},
    {5, false, W{"CORR", "OFFS", "COLL", "OPEN"}, kSetOnly, 812},
    {5, false, W{"CORR", "OFFS", "COLL", "PMET"}, kSetOnly, 813},
    {5, false, W{"CORR", "OFFS", "COLL", "SHOR"}, kSetOnly, 814},
    {5, false, W{"CORR", "OFFS", "COLL", "THRU"}, kSetOnly, 815},
    {5, false, W{"CORR", "OFFS", "COLL", "SAVE"}, kSetOnly, 816},
    {6, false, W{"CORR", "OFFS", "COLL", "METH", "SMIX2"}, kSetOnly, 811},
    {4, false, W{"CORR", "PORT", "IMP"}, 818, 817},
    {5, false, W{"CORR", "TRAN", "TIME", "FREQ"}, 831, 830},
    {5, false, W{"CORR", "TRAN", "TIME", "LOSS"}, 833, 832},
    {5, false, W{"CORR", "TRAN", "TIME", "RVEL"}, 835, 834},
    {5, false, W{"CORR", "TRAN", "TIME", "STAT"}, 837, 836},
    {6, false, W{"CORR", "VMC", "COLL", "ECAL", "SAVE"}, kSetOnly, 840},
    {5, false, W{"CORR", "VMC", "COLL", "PORT"}, 842, 841},
    {6, false, W{"CORR", "VMC", "COLL", "LO", "FREQ"}, 844, 843},
    {6, false, W{"CORR", "VMC", "COLL", "IF", "SEL"}, 846, 845},
    {5, false, W{"CORR", "VMC", "COLL", "LOAD"}, kSetOnly, 847},
    {5, false, W{"CORR", "VMC", "COLL", "OPEN"}, kSetOnly, 848},
    {5, false, W{"CORR", "VMC", "COLL", "SHOR"}, kSetOnly, 849},
    {5, false, W{"CORR", "VMC", "COLL", "OPT"}, 851, 850},
    {5, false, W{"CORR", "VMC", "COLL", "SAVE"}, kSetOnly, 852},
};

// Query codes and their answers; "" is zero in the real format.
struct Answer
{
    std::uint32_t code;
    const char* text;
};
constexpr Answer kAnswers[] = {
    {663, "0"},  {820, "0"}, {824, ""},  {829, ""},  {822, ""},  {839, "+1"}, {808, "FORW"},
    {818, "50"}, {831, ""},  {833, ""},  {835, ""},  {837, ""},  {842, ""},   {844, ""},
    {846, ""},   {851, ""},  {772, "1"}, {774, "1"}, {776, "1"}, {778, "1"},  {780, "1"},
    {782, "1"},  {676, "0"}, {678, "0"}, {680, "0"}, {682, "0"}, {684, "0"},  {686, "0"},
};

bool IsFixedCode(std::uint32_t code)
{
    return code == 662 || code == 663 || (code >= 675 && code <= 687) || (code >= 771 && code <= 782) ||
           (code >= 805 && code <= 852);
}
} // namespace

constexpr ScpiRowTable kScpiSenseFixedTable{kRows};

bool ScpiSenseCorrectionFixed(const ScpiCommandRecord& record)
{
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
