/*
 * Pins how CTimeDomainTrans stores and limits its parameters, without running a transform. The
 * gate and the transform window are each read back as start and span, and the single-value setters
 * keep them within ±L, where L = (points - 1) / frequency span. The setters that take a whole set
 * of values can leave a window beyond L; it is cut once its own state is on. The setters work on
 * the current values, so the order of calls within a test matters.
 */
#include "timedomaintrans.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

// Later tests build on these values: 201 points over 1 GHz give L = 200 ns, and both windows run
// from -10 ns to +10 ns with their centre at 0.
TEST(TdParams, FreshInstanceDefaults)
{
    CTimeDomainTrans td;
    EXPECT_EQ(td.GetPoints(), 201);
    EXPECT_EQ(td.GetStartStimu(), 1e9);
    EXPECT_EQ(td.GetSpanStimu(), 1e9);
    EXPECT_EQ(td.GetSweepTime(), 2.4e-5);
    EXPECT_EQ(td.GetGateStartTime(), -1e-8);
    EXPECT_EQ(td.GetGateSpanTime(), 2e-8);
    EXPECT_EQ(td.GetTransTimeStart(), -1e-8);
    EXPECT_EQ(td.GetTransTimeSpan(), 2e-8);
    EXPECT_EQ(td.GetGateType(), 1);
    EXPECT_EQ(td.GetGateShape(), 2);
    EXPECT_EQ(td.GetGateState(), 0);
    EXPECT_EQ(td.GetTransTimeState(), 0);
    EXPECT_EQ(td.GetTransStimulus(), 1);
    EXPECT_EQ(td.GetTransTimeType(), 1);
    EXPECT_EQ(td.GetKbesPara(), 6.0);
    EXPECT_STREQ(td.GetRuntimeClass()->className, "CTimeDomainTrans");
    EXPECT_EQ(td.GetRuntimeClass()->schema, 1u);
}

TEST(TdParams, LockNamesCountUp)
{
    // Other tests may have created instances before, so the number itself is unknown. Only the
    // step from a to b is fixed, and it holds as long as nothing else constructs an instance in
    // between.
    CTimeDomainTrans a;
    CTimeDomainTrans b;
    const std::string prefix = "TIMEDOMAIN LOCK ";
    // Searching backwards from position 0 can match only at the very start, which makes this a
    // prefix test.
    ASSERT_EQ(a.GetLockName().rfind(prefix, 0), 0u);
    const int na = std::stoi(a.GetLockName().substr(prefix.size()));
    const int nb = std::stoi(b.GetLockName().substr(prefix.size()));
    EXPECT_GE(na, 0);
    EXPECT_EQ(nb, na + 1);
}

TEST(TdParams, TimeLimit)
{
    CTimeDomainTrans td;
    // (201 - 1) / 1 GHz = 200 ns.
    EXPECT_DOUBLE_EQ(td.GetMaxTime(), 2e-7);
    double t = 1.0;
    // The limit is applied to the value behind the pointer and also returned; a negative time is
    // cut to -L.
    EXPECT_DOUBLE_EQ(td.GetLimitTime(&t), 2e-7);
    EXPECT_DOUBLE_EQ(t, 2e-7);
    t = -1.0;
    td.GetLimitTime(&t);
    EXPECT_DOUBLE_EQ(t, -2e-7);
    // A zero, tiny or negative frequency span gives no usable quotient, so a fixed 1e5 takes its
    // place; 200 / 1e-20 would be 2e22.
    for (double span : {0.0, 1e-20, -5.0})
    {
        td.SetSpanStimu(span);
        EXPECT_EQ(td.GetMaxTime(), 1e5) << span;
    }
}

// Each case starts from the default gate (-10 ns, span 20 ns) with L = 200 ns.
TEST(TdParams, GateWindowRules)
{
    const double L = 2e-7;
    struct Case
    {
        const char* what;
        // A pointer to the setter lets one table drive the start, stop, span and centre rules
        // alike.
        void (CTimeDomainTrans::*setter)(double);
        double value;
        double start;
        double span;
    };
    // Setting the start keeps the stop: -5 ns leaves the stop at 10 ns, so the span is 15 ns.
    // Setting the stop keeps the start, unless it lies below; then both meet there with span 0.
    // Setting the span keeps the centre, and a negative one collapses the window onto it. Setting
    // the centre keeps the span unless an end would pass ±L; then both halves shrink: at 195 ns
    // only 5 ns are left on the upper side, which gives 190 ns to 200 ns.
    const Case cases[] = {
        {"start beyond +L", &CTimeDomainTrans::SetGateStartTime, 1.0, L, 0},
        {"start below old stop keeps stop", &CTimeDomainTrans::SetGateStartTime, -5e-9, -5e-9, 15e-9},
        {"start below -L", &CTimeDomainTrans::SetGateStartTime, -1.0, -L, L + 1e-8},
        {"stop below start", &CTimeDomainTrans::SetGateStopTime, -3e-8, -3e-8, 0},
        {"stop inside", &CTimeDomainTrans::SetGateStopTime, 3e-8, -1e-8, 4e-8},
        {"stop beyond +L", &CTimeDomainTrans::SetGateStopTime, 1.0, -1e-8, L + 1e-8},
        {"negative span", &CTimeDomainTrans::SetGateSpanTime, -1, 0, 0},
        {"span above 2L", &CTimeDomainTrans::SetGateSpanTime, 1.0, -L, 2 * L},
        {"span inside", &CTimeDomainTrans::SetGateSpanTime, 4e-8, -2e-8, 4e-8},
        {"centre inside", &CTimeDomainTrans::SetGateCenterTime, 5e-8, 4e-8, 2e-8},
        {"centre near +L", &CTimeDomainTrans::SetGateCenterTime, 1.95e-7, 1.9e-7, 1e-8},
        {"centre near -L", &CTimeDomainTrans::SetGateCenterTime, -1.95e-7, -2e-7, 1e-8},
    };
    for (const Case& c : cases)
    {
        // A new instance for each case, since the setters start from whatever window the last call
        // left.
        CTimeDomainTrans td;
        (td.*c.setter)(c.value);
        EXPECT_NEAR(td.GetGateStartTime(), c.start, 1e-20) << c.what;
        EXPECT_NEAR(td.GetGateSpanTime(), c.span, 1e-20) << c.what;
    }
}

TEST(TdParams, TransformWindowUsesTheSameRules)
{
    CTimeDomainTrans td;
    // Each call continues from the window before. The stop at -30 ns lies below the start and
    // drags it along. A span above 2L then gives the full range from -200 ns to 200 ns, whatever
    // the centre, and a start of 100 ns keeps the stop at 200 ns.
    td.SetTransTimeStop(-3e-8);
    EXPECT_EQ(td.GetTransTimeStart(), -3e-8);
    EXPECT_EQ(td.GetTransTimeSpan(), 0);
    td.SetTransTimeSpan(1.0);
    EXPECT_DOUBLE_EQ(td.GetTransTimeStart(), -2e-7);
    EXPECT_DOUBLE_EQ(td.GetTransTimeSpan(), 4e-7);
    td.SetTransTimeStart(1e-7);
    EXPECT_DOUBLE_EQ(td.GetTransTimeStart(), 1e-7);
    EXPECT_DOUBLE_EQ(td.GetTransTimeSpan(), 1e-7);
    td.SetTransTimeSpan(1.2e-7); // the centre 150 ns would put the stop beyond +L
    // The window slides down with its span intact, 200 - 120 = 80 ns, where the centre setter
    // would have shortened it.
    EXPECT_DOUBLE_EQ(td.GetTransTimeStart(), 8e-8);
    EXPECT_DOUBLE_EQ(td.GetTransTimeSpan(), 1.2e-7);
    td.SetTransTimeCenter(0);
    EXPECT_DOUBLE_EQ(td.GetTransTimeStart(), -6e-8);
}

TEST(TdParams, StimulusFollowsBandPass)
{
    CTimeDomainTrans td;
    // A stimulus of 0 lasts only while the type is 0; switching to type 1 forces it back to 1.
    td.SetTransStimulus(0);
    td.SetTransTimeType(0);
    EXPECT_EQ(td.GetTransStimulus(), 0);
    td.SetTransTimeType(1);
    EXPECT_EQ(td.GetTransStimulus(), 1);
}

TEST(TdParams, LimitTimeOnlyWhenSomethingIsOn)
{
    CTimeDomainTrans td;
    // The window ends at 250 ns, 50 ns beyond L, but it is stored with the state off, so LimitTime
    // leaves it alone.
    td.SetTransTimeState(1.5e-7, 1e-7, 0);
    td.LimitTime();
    EXPECT_EQ(td.GetTransTimeSpan(), 1e-7);

    CTimeDomainTrans gate;
    TIMEDOMAINTRANSPARAM p;
    // Reading the current parameters first keeps the other fields at their defaults, with both
    // states off.
    gate.GetTimeDomainTransParam(p);
    p.GateStartTime = 1.5e-7;
    p.GateSpanTime = 1e-7;
    p.TransTimeStart = 1.5e-7;
    p.TransTimeSpan = 1e-7;
    gate.TSetTimeDomainParam(p);
    gate.LimitTime();
    EXPECT_EQ(gate.GetGateSpanTime(), 1e-7);
    // Switching the gate on applies the limit at once: the start stays at 150 ns, the stop drops
    // from 250 ns to 200 ns, and 50 ns remain. The transform window waits for its own state.
    gate.SetGateState(1);
    EXPECT_NEAR(gate.GetGateSpanTime(), 5e-8, 1e-22);
    EXPECT_EQ(gate.GetTransTimeSpan(), 1e-7); // transform still off
    gate.SetTransTimeState(1);
    EXPECT_NEAR(gate.GetTransTimeSpan(), 5e-8, 1e-22);
}

TEST(TdParams, DtfAndGateSetters)
{
    CTimeDomainTrans td;
    // One time window serves three purposes here: it becomes the transform window and the gate
    // window, and its span also becomes the sweep time. The transform is switched on and the gate
    // off.
    td.TSetDTFParam(1e6, 2e9, -2e-9, 8e-9, 401, 3.5, 0, 0);
    EXPECT_EQ(td.GetPoints(), 401);
    EXPECT_EQ(td.GetStartStimu(), 1e6);
    EXPECT_EQ(td.GetSpanStimu(), 2e9);
    EXPECT_EQ(td.GetSweepTime(), 8e-9);
    EXPECT_EQ(td.GetGateStartTime(), -2e-9);
    EXPECT_EQ(td.GetGateSpanTime(), 8e-9);
    EXPECT_EQ(td.GetGateShape(), 2);
    EXPECT_EQ(td.GetGateState(), 0);
    EXPECT_EQ(td.GetTransTimeStart(), -2e-9);
    EXPECT_EQ(td.GetTransTimeSpan(), 8e-9);
    EXPECT_EQ(td.GetTransTimeState(), 1);
    EXPECT_EQ(td.GetTransStimulus(), 0);
    EXPECT_EQ(td.GetTransTimeType(), 0);
    EXPECT_EQ(td.GetKbesPara(), 3.5);

    // The values differ from those of the call above, so a field that is not taken over shows up.
    // This setter has its own gate window and sweep time, and turns the gate on as well.
    td.TSetTimeGateParam(1e-9, 2e-9, 0, 3, 1e-3, 2e6, 3e9, -4e-9, 9e-9, 801, 2.0, 1, 1);
    EXPECT_EQ(td.GetGateStartTime(), 1e-9);
    EXPECT_EQ(td.GetGateSpanTime(), 2e-9);
    EXPECT_EQ(td.GetGateType(), 0);
    EXPECT_EQ(td.GetGateShape(), 3);
    EXPECT_EQ(td.GetSweepTime(), 1e-3);
    EXPECT_EQ(td.GetGateState(), 1);
    EXPECT_EQ(td.GetTransTimeState(), 1);
    EXPECT_EQ(td.GetPoints(), 801);

    CTimeDomainTrans copy;
    // Makes the target differ from a fresh instance first, so the assignment has something to
    // overwrite.
    copy.SetEnableDcValue(0);
    copy = td;
    TIMEDOMAINTRANSPARAM a, b;
    td.GetTimeDomainTransParam(a);
    copy.GetTimeDomainTransParam(b);
    // Comparing the whole structure also covers fields that no getter here reads.
    EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0);
    copy.Reset();
    EXPECT_EQ(copy.GetPoints(), 201);
}
