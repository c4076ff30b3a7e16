#pragma once

// The parameter conversion of one trace, as the Conversion pages and the
// CALC:CONV commands change it. The setters change the trace alone; the
// caller then formats the trace anew (a held channel shows the converted
// data at once) and refreshes the pages that show it.

class CChannel;

namespace ops
{
// Conversion functions 0 to 7: Z reflection, Z transmission, Y reflection,
// Y transmission, 1/S, Z trans-shunt, Y trans-shunt, conjugation.
inline constexpr int kConversionFunctionCount = 8;

// False, nothing changed, without that trace (0-based) or for a function
// code outside 0 to 7.
bool SetTraceConversionOn(CChannel& channel, int trace, int on);
bool SetTraceConversionFunction(CChannel& channel, int trace, int code);
} // namespace ops
