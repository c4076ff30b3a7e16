// SENSe: the channel's sweep, stimulus and data. The rows test the
// subtrees in a fixed order (CORR first, then OFFS with two nodes, AVER,
// BAND/BWID, SNP, CORR:DATA, FREQ, ROSC, SEGM, DATA, SWE, PULS, VOLT, OFFS);
// a header none of them takes is undefined.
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
using W = ScpiWords;
using P = ScpiParam;
constexpr std::uint32_t kSetOnly = kScpiSetFormOnly;
constexpr std::uint32_t kUndef = kScpiUndefined;

// SNP<n>:FORMAT<f>:SAVE: the parameter count and the format in the suffixes.
constexpr ScpiStep kSnpNumbers[] = {ScpiSuffixStep(1, 3, ScpiField::Index1),
                                    ScpiSuffixStep(2, 6, ScpiField::Index2)};

// A table or state list from the node's text; none at all is -109. A
// catalog's or a data query's list; none is -220.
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
    ScpiHeaderRow{4, false, W{"SNP", "FORM", "SAVE"}, kUndef, 876, P::String}.Steps(kSnpNumbers),
    // calibrated parameters and their data
    ScpiHeaderRow{4, false, W{"CORR", "DATA", "CDAT"}, 804, kUndef, P::ListOrInvalid}.QueryReadsParam(),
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
    // segment table
    {3, false, W{"SEGM", "DATA"}, 593, 594, P::ListOrMissing},
    {3, false, W{"SEGM", "ARB"}, 592, 591},
    {4, false, W{"SEGM", "SWE", "POIN"}, 595, kUndef},
    {4, false, W{"SEGM", "SWE", "TIME"}, 596, kUndef},
    {5, false, W{"SEGM", "SWE", "TIME", "DATA"}, 596, kUndef},
    {4, false, W{"SEGM", "SLOC", "DATA"}, 610, 609},
    {4, false, W{"SEGM", "SLOC", "STAT"}, 612, 611},
    {5, false, W{"SEGM", "LIST", "BWID", "PORT"}, 600, 599},
    {6, false, W{"SEGM", "LIST", "BWID", "PORT", "RES"}, 600, 599},
    {6, false, W{"SEGM", "LIST", "BWID", "PORT", "STAT"}, 598, 597},
    {5, false, W{"SEGM", "LIST", "CONT", "DATA"}, 602, 601, P::ListOrMissing},
    {5, false, W{"SEGM", "LIST", "CONT", "STAT"}, 604, 603},
    {5, false, W{"SEGM", "LIST", "POW", "PORT"}, 606, 605},
    {6, false, W{"SEGM", "LIST", "POW", "PORT", "STAT"}, 608, 607},
    // per-point data arrays
    ScpiHeaderRow{3, false, W{"DATA", "CORR"}, 853, kUndef, P::String}.QueryReadsParam(),
    ScpiHeaderRow{3, false, W{"DATA", "RAWD"}, 854, kUndef, P::String}.QueryReadsParam(),
    // points, type and delay
    {3, false, W{"SWE", "POIN"}, 869, 868, P::Int},
    // The sweep type word is the node's text after "TYPE".
    {3, false, W{"SWE", "TYPE"}, 870, 871, P::TextAfterWord},
    {3, false, W{"SWE", "DEL"}, 872, 873, P::Real, 3},
    {4, false, W{"SWE", "MEAS", "DEL"}, 874, 875, P::Real, 3},
    // accepted for compatibility, fixed answers: sweep timing
    {3, false, W{"SWE", "ASP"}, 878, 877},
    {3, false, W{"SWE", "GEN"}, 880, 879},
    {3, false, W{"SWE", "TIME"}, 882, 881},
    {4, false, W{"SWE", "TIME", "DATA"}, 882, 881},
    {3, false, W{"SWE", "REV"}, 892, 891, P::Bool},
    {4, false, W{"SWE", "TIME", "AUTO"}, 884, 883},
    {4, false, W{"SWE", "SLOC", "MAX"}, 886, 885},
    {4, false, W{"SWE", "SLOC", "STAT"}, 888, 887, P::Bool},
    {4, false, W{"SWE", "POIN", "TIME"}, 916, 915, P::Real},
    {4, false, W{"SWE", "CW", "TIME"}, 918, 917, P::Real},
    // pulses of the sweep
    {3, false, W{"SWE", "PULS"}, 896, 895, P::Bool},
    {4, false, W{"SWE", "PULS", "MODE"}, 904, 903, P::String},
    {5, false, W{"SWE", "PULS", "MOD", "DEL"}, 906, 905, P::Real},
    {5, false, W{"SWE", "PULS", "MOD", "PER"}, 907, 908, P::Real},
    {5, false, W{"SWE", "PULS", "MOD", "WIDT"}, 910, 909, P::Real},
    {5, false, W{"SWE", "PULS", "PROF", "TIME"}, 912, 911, P::Real},
    {5, false, W{"SWE", "PULS", "TRIG", "READ"}, 914, 913, P::Bool},
    {5, false, W{"SWE", "PULS", "TRIG", "SOUR"}, 894, 893, P::String},
    {5, false, W{"SWE", "PULS", "ASYN", "SOUR"}, 898, 897, P::String},
    {6, false, W{"SWE", "PULS", "DATA", "ACQ", "DEL"}, 900, 899},
    {6, false, W{"SWE", "PULS", "DATA", "ACQ", "WIDT"}, 902, 901},
    // pulse generators
    {3, false, W{"PULS1", "DEL"}, 920, 919, P::Real},
    {3, false, W{"PULS1", "OUTP"}, 922, 921, P::String},
    {3, false, W{"PULS1", "WIDT"}, 924, 923, P::Real},
    {3, false, W{"PULS2", "DEL"}, 926, 925, P::Real},
    {3, false, W{"PULS2", "OUTP"}, 928, 927, P::String},
    {3, false, W{"PULS2", "WIDT"}, 930, 929, P::Real},
    // receiver voltage range
    {5, false, W{"VOLT", "DC", "RANG", "UPP"}, 890, 889, P::Int},
    // frequency offset
    {3, false, W{"OFFS", "ADJ"}, 932, 931, P::Bool},
    {3, false, W{"OFFS", "TYPE"}, 976, 975, P::String},
    {5, false, W{"OFFS", "ADJ", "CONT", "PER"}, 934, 933, P::Real},
    {4, false, W{"OFFS", "ADJ", "PATH"}, 937, 936, P::String},
    {4, false, W{"OFFS", "ADJ", "PORT"}, 939, 938, P::Int},
    {4, false, W{"OFFS", "ADJ", "VAL"}, 941, 940, P::Real},
    {4, false, W{"OFFS", "PORT", "DATA"}, 942, kUndef},
    {4, false, W{"OFFS", "PORT", "DIV"}, 944, 943, P::Real},
    {4, false, W{"OFFS", "PORT", "MULT"}, 946, 945, P::Real},
    {4, false, W{"OFFS", "PORT", "OFFS"}, 948, 947, P::Real},
    {4, false, W{"OFFS", "PORT", "STAR"}, 950, 949, P::Real},
    {4, false, W{"OFFS", "PORT", "STOP"}, 952, 951, P::Real},
    {4, false, W{"OFFS", "REC", "DATA"}, 953, kUndef},
    {4, false, W{"OFFS", "REC", "DIV"}, 955, 954, P::Real},
    {4, false, W{"OFFS", "REC", "MULT"}, 957, 956, P::Real},
    {4, false, W{"OFFS", "REC", "OFFS"}, 959, 958, P::Real},
    {4, false, W{"OFFS", "REC", "STAR"}, 961, 960, P::Real},
    {4, false, W{"OFFS", "REC", "STOP"}, 963, 962, P::Real},
    {4, false, W{"OFFS", "SOUR", "DATA"}, 964, kUndef},
    {4, false, W{"OFFS", "SOUR", "DIV"}, 966, 965, P::Real},
    {4, false, W{"OFFS", "SOUR", "MULT"}, 968, 967, P::Real},
    {4, false, W{"OFFS", "SOUR", "OFFS"}, 970, 969, P::Real},
    {4, false, W{"OFFS", "SOUR", "STAR"}, 972, 971, P::Real},
    {4, false, W{"OFFS", "SOUR", "STOP"}, 974, 973, P::Real},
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

void ScpiExecSense(ScpiCommandRecord& record)
{
    g_reply.clear();
    if (!ScpiCheckChannel(record.channel))
        return;
    if (ScpiSenseCoefficient(record) || ScpiSenseCorrection(record) || ScpiSenseEcal(record))
        return;
    if (ScpiSenseSweep(record, g_reply) || ScpiSenseSegment(record, g_reply) ||
        ScpiSenseFixed(record, g_reply))
        return;
    ScpiSenseData(record, g_reply);
}

namespace
{
constexpr ScpiRoot kSenseRoots[] = {
    {ScpiRootRank::Sense, ScpiRootTest::Contains, "SENS", kSenseRootRows},
};
constexpr ScpiCodeSpan kSenseCodes[] = {{581, 976}};
constexpr ScpiCommandGroup kSenseGroup{"SENSe", kSenseRoots, kSenseCodes, ScpiExecSense};
} // namespace

const ScpiCommandGroup& ScpiSenseGroup()
{
    return kSenseGroup;
}
