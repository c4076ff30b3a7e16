/*
 * Builds a trace's title line in many states and compares it character by character, blanks
 * included. The line holds the parameter, the format, the scale per division and the reference,
 * then the averaging, smoothing and delay fields, which leave a blank even when empty. Tags for
 * memory and math, gating, conversion and correction follow and take no room when absent. The
 * traces are fresh CTrace(0, 0) objects whose setters run before BuildTitleLine. The last test
 * reads the memory and math tag by itself.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "model/trace.h"

namespace
{

TEST(TraceTitleLine, NewLogMagTraceKeepsABlankForEveryEmptyTag)
{
    CTrace t(0, 0);
    // The four closing blanks are one after the reference and one behind each of the empty
    // averaging, smoothing and delay fields.
    EXPECT_EQ(t.BuildTitleLine(true, false), " S11 Log Mag 10.00dB/ 0.000dB    ");
    EXPECT_EQ(t.GetScaleLabel(), "10.00dB/");
    EXPECT_EQ(t.GetRefLabel(), "0.000dB");
}

TEST(TraceTitleLine, Cases)
{
    struct Case
    {
        const char* name;
        std::function<void(CTrace&)> setup;
        // Passed to BuildTitleLine in this order. They matter for the correction tag: F2 appears
        // with true and false, and is missing with true and true or with false and false.
        bool allow, suppress;
        std::string expected;
    };
    // Numbers carry four digits in total: 10 reads 10.00, 1 reads 1.000 and -20 reads -20.00. A
    // tag such as [M] follows the four blanks directly, while the correction tag brings a blank of
    // its own, hence five before [F2].
    const Case cases[] = {
        {"smith shows the word Scale and no reference", [](CTrace& t) { t.SetFormat("Smith(R+jX)"); }, true,
         false, " S11 Smith(R+jX) Scale 1.000U    "},
        {"display mode 2 with math 2 share one bracket",
         [](CTrace& t)
         {
             // The display setting opens the bracket and the math adds its part to it. The next
             // case sets the same math without a display change and gets no bracket.
             t.SetDisplay(TraceDisplay::DataAndMemory);
             t.SetMathOperation(2);
         },
         true, false, " S11 Log Mag 10.00dB/ 0.000dB    [D&&M D-M]"},
        {"math alone shows nothing", [](CTrace& t) { t.SetMathOperation(2); }, true, false,
         " S11 Log Mag 10.00dB/ 0.000dB    "},
        {"memory alone", [](CTrace& t) { t.SetDisplay(TraceDisplay::Memory); }, true, false,
         " S11 Log Mag 10.00dB/ 0.000dB    [M]"},
        {"gating then conversion 1/S",
         [](CTrace& t)
         {
             t.SetGatingOn(true);
             t.SetConversionOn(1);
             // The function number picks the text, 4 giving 1/S; 8 in the next case prints nothing
             // although conversion is on.
             t.SetConversionFunction(4);
         },
         true, false, " S11 Log Mag 10.00dB/ 0.000dB    [Gat][1/S]"},
        {"unknown conversion function adds nothing",
         [](CTrace& t)
         {
             t.SetConversionOn(1);
             t.SetConversionFunction(8);
         },
         true, false, " S11 Log Mag 10.00dB/ 0.000dB    "},
        {"correction tag when allowed", [](CTrace& t) { t.SetCorrectionTag("F2"); }, true, false,
         " S11 Log Mag 10.00dB/ 0.000dB     [F2]"},
        {"correction tag suppressed", [](CTrace& t) { t.SetCorrectionTag("F2"); }, true, true,
         " S11 Log Mag 10.00dB/ 0.000dB    "},
        {"correction tag not allowed", [](CTrace& t) { t.SetCorrectionTag("F2"); }, false, false,
         " S11 Log Mag 10.00dB/ 0.000dB    "},
        {"tags in order",
         [](CTrace& t)
         {
             // Sets the factor to 16 with the count at 1; the tag shows once averaging is switched
             // on.
             t.RestartAveraging(16, false);
             t.SetAveraging(true);
             t.SetSmoothingOn(true);
             t.SetDelayOn(true);
         },
         true, false, " S11 Log Mag 10.00dB/ 0.000dB [Avg1/16] [Smo] [Del] "},
        {"receiver in dBm",
         [](CTrace& t)
         {
             t.SetParameterName("A(1)");
             // The receiver name turns the reference into dBm, an absolute level, while the scale
             // stays in dB because it is a difference between levels.
             t.SetRefValue(-20);
         },
         true, false, " A(1) Log Mag 10.00dB/ -20.00dBm    "},
        {"a single wave is a receiver's reading",
         [](CTrace& t)
         {
             t.SetParameterName("b1,1");
             t.SetRefValue(-20);
         },
         true, false, " b1,1 Log Mag 10.00dB/ -20.00dBm    "},
        {"group delay in seconds", [](CTrace& t) { t.SetFormat("Group Delay"); }, true, false,
         " S11 Group Delay 10.00ns/ 0.000s    "},
        {"swr has no unit", [](CTrace& t) { t.SetFormat("SWR"); }, true, false, " S11 SWR 1.000/ 1.000    "},
        {"linear polar chart at 1 U full scale", [](CTrace& t) { t.SetFormat("Polar(Lin)"); }, true, false,
         " S11 Polar(Lin) Scale 1.000U    "},
        {"impedance in ohm around the system impedance", [](CTrace& t) { t.SetFormat("Impedance"); }, true,
         false, " S11 Impedance 10.00ohm/ 50.00ohm    "},
    };
    for (const Case& c : cases)
    {
        CTrace t(0, 0);
        c.setup(t);
        EXPECT_EQ(t.BuildTitleLine(c.allow, c.suppress), c.expected) << c.name;
    }
}

TEST(TraceTitleLine, MemoryMathTagTable)
{
    struct Case
    {
        int mode, math;
        const char* tag;
    };
    // The mode picks the first part: 1 gives M, 2 gives D&&M, 3 gives OFF. The math picks the
    // second: 0 to 3 give D/M, D*M, D-M and D+M, and 4 adds neither text nor blank. Mode 0 stays
    // empty even with math 2.
    const Case cases[] = {{0, 4, ""},           {1, 4, "[M]"},       {2, 4, "[D&&M]"},
                          {3, 4, "[OFF]"},      {0, 2, ""},          {1, 2, "[M D-M]"},
                          {2, 0, "[D&&M D/M]"}, {3, 3, "[OFF D+M]"}, {2, 1, "[D&&M D*M]"}};
    for (const Case& c : cases)
    {
        CTrace t(0, 0);
        t.SetDisplayMode(c.mode);
        t.SetMathOperation(c.math);
        EXPECT_EQ(t.GetMemoryMathTag(), c.tag) << c.mode << " " << c.math;
    }
}

} // namespace
