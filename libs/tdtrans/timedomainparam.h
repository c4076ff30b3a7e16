#pragma once

#include <cstdint>

// Every parameter of one time-domain transform or gate, in the order the
// instance keeps them.
struct TIMEDOMAINTRANSPARAM
{
    int32_t Points;
    double StartStimu;
    double SpanStimu;
    double SweepTime;
    double GateStartTime;
    double GateSpanTime;
    int32_t GateType;
    int32_t GateShape;
    int32_t GateState;
    double TransTimeStart;
    double TransTimeSpan;
    int32_t TransTimeState;
    int32_t TransStimulus;
    int32_t TransTimeType;
    double KbesPara;
};
