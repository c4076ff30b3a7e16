#include "remote/commands/scpiroots.h"

#include "remote/core/scpidecoder.h"

namespace
{
using T = ScpiRootTest;

// In the order of the tests: the first row that matches decides.
constexpr ScpiRootRow kRoots[] = {
    {T::SecondOfTwoContains, "SING", 1127, 0, nullptr},
    {T::Equals, "IDN?", 110, 0, nullptr},
    {T::Equals, "OPC", 105, 0, nullptr},
    {T::Equals, "OPC?", 106, 0, nullptr},
    {T::Equals, "STB?", 109, 0, nullptr},
    {T::Equals, "CLS", 107, 0, nullptr},
    {T::Equals, "WAI", 108, 0, nullptr},
    {T::Equals, "RST", 111, 0, nullptr},
    {T::Equals, "ABOR", 100, 0, nullptr},
    {T::Contains, "SRE", 112, 0, nullptr},
    {T::Contains, "ESE", 113, 114, nullptr},
    {T::Contains, "ESR", 115, 0, nullptr},
    {T::Equals, "READY?", 116, 0, nullptr},
    {T::Equals, "REMOTE", 0, 0, ScpiDecodeRemoteHook},
    {T::Contains, "STAT", 0, 0, ScpiDecodeStatus},
    {T::Contains, "FORM", 0, 0, ScpiDecodeFormat},
    {T::Contains, "CALC", 0, 0, ScpiDecodeCalculate},
    {T::Contains, "DISP", 0, 0, ScpiDecodeDisplay},
    {T::Contains, "INIT", 0, 0, ScpiDecodeInitiate},
    {T::Contains, "OUTP", 0, 0, ScpiDecodeOutput},
    {T::ContainsSingleNode, "ROSC", 0, 0, ScpiDecodeRosc},
    {T::Contains, "MMEM", 0, 0, ScpiDecodeMemory},
    {T::Contains, "SENS", 0, 0, ScpiDecodeSense},
    {T::Contains, "SERV", 0, 0, ScpiDecodeService},
    {T::Contains, "SOUR", 0, 0, ScpiDecodeSource},
    {T::Contains, "SYST", 0, 0, ScpiDecodeSystem},
    {T::Contains, "TRIG", 0, 0, ScpiDecodeTrigger},
    {T::Contains, "CONT", 0, 0, ScpiDecodeControl},
};

constexpr ScpiCodeRange kRanges[] = {
    {2, 116, ScpiExecCommon},      // common commands, ABOR, OUTP, ROSC, READY?
    {119, 423, ScpiExecCalculate}, // CALCulate
    {426, 499, ScpiExecDisplay},   // DISPlay
    {502, 507, ScpiExecFormat},    // FORMat
    {510, 513, ScpiExecInitiate},  // INITiate
    {516, 578, ScpiExecMemory},    // MMEMory
    {581, 976, ScpiExecSense},     // SENSe
    {979, 988, ScpiExecService},   // SERVice
    {991, 1012, ScpiExecSource},   // SOURce
    {1015, 1050, ScpiExecControl}, // CONTrol
    {1053, 1056, ScpiExecStatus},  // STATus
    {1059, 1123, ScpiExecSystem},  // SYSTem
    {1126, 1145, ScpiExecTrigger}, // TRIGger
    {1152, 1152, ScpiExecCommon},  // REMOTE:HOOK
};
} // namespace

std::span<const ScpiRootRow> ScpiRootTable()
{
    return kRoots;
}

std::span<const ScpiCodeRange> ScpiCodeRanges()
{
    return kRanges;
}
