/*
 * Stores single settings under m_lock and fits the gate and transform windows to the time range
 * that points and span allow. The gate and transform setters share the SetWindow helpers, which
 * change a start and span pair by reference. Those helpers, ClampWindow and LimitTime take no
 * lock, because locked setters call them and std::mutex is not recursive.
 */
#include "timedomaintrans.h"

// Stimulus setters and the time-window rules: every window stays inside the
// alias-free range -L..+L of the sweep.

void CTimeDomainTrans::SetPoints(int points)
{
    std::lock_guard guard(m_lock);
    m_param.Points = points;
}

void CTimeDomainTrans::SetStartStimu(double start)
{
    std::lock_guard guard(m_lock);
    m_param.StartStimu = start;
}

void CTimeDomainTrans::SetSpanStimu(double span)
{
    std::lock_guard guard(m_lock);
    m_param.SpanStimu = span;
}

void CTimeDomainTrans::SetSweepTime(double time)
{
    std::lock_guard guard(m_lock);
    m_param.SweepTime = time;
}

// The limit follows from points and span, so all three values are stored before LimitTime fits the
// windows to them.
void CTimeDomainTrans::SetChState(double start, double span, int points)
{
    std::lock_guard guard(m_lock);
    m_param.StartStimu = start;
    m_param.SpanStimu = span;
    m_param.Points = points;
    LimitTime();
}

void CTimeDomainTrans::GetChState(double& start, double& span, int& points) const
{
    start = m_param.StartStimu;
    span = m_param.SpanStimu;
    points = m_param.Points;
}

// The limit is one over the frequency step: 201 points over 1e9 give 200 / 1e9 = 2e-7. A single
// point gives 0.
double CTimeDomainTrans::GetMaxTime() const
{
    if (m_param.SpanStimu > 1e-20)
        return (m_param.Points - 1) / m_param.SpanStimu;
    // A zero span has no frequency step to divide by, so a fixed wide limit stands in.
    return 1e5;
}

// Clamps *time in place to -limit..limit; a null pointer just asks for the limit.
double CTimeDomainTrans::GetLimitTime(double* time) const
{
    const double limit = GetMaxTime();
    if (time != nullptr)
    {
        if (*time < -limit)
            *time = -limit;
        else if (*time > limit)
            *time = limit;
    }
    return limit;
}

// The start is clamped first and the span is then cut against the new start. With a limit of 2e-7,
// start 1.9e-7 and span 2e-8 would end at 2.1e-7, so the span becomes 1e-8. A start raised to
// -limit keeps its span unless that passes the upper limit.
void CTimeDomainTrans::ClampWindow(double& start, double& span) const
{
    const double limit = GetLimitTime(&start);
    if (start + span > limit)
        span = limit - start;
}

// With both states off the windows are left alone. The gate window is fitted when either state is
// on, the transform window only when the transform is.
void CTimeDomainTrans::LimitTime()
{
    const bool transOn = m_param.TransTimeState != 0;
    if (!transOn && m_param.GateState == 0)
        return;
    ClampWindow(m_param.GateStartTime, m_param.GateSpanTime);
    if (transOn)
        ClampWindow(m_param.TransTimeStart, m_param.TransTimeSpan);
}

// Holds the stop still while the start moves. From -1e-8..1e-8, t = 5e-9 leaves a span of 5e-9; t
// = 3e-8 lies past the stop and gives an empty window at 3e-8.
void CTimeDomainTrans::SetWindowStart(double& start, double& span, double t) const
{
    GetLimitTime(&t);
    const double stop = start + span;
    start = t;
    span = t < stop ? stop - t : 0.0;
}

void CTimeDomainTrans::SetWindowStop(double& start, double& span, double t) const
{
    GetLimitTime(&t);
    // A stop before the start pulls the start along, so the span ends at 0 and not below.
    if (t < start)
        start = t;
    span = t - start;
}

// Keeps the centre where it can and slides the window back inside when it crosses an edge. With a
// limit of 2e-7, centre 1.5e-7 and s = 2e-7 would reach 2.5e-7, so the window becomes 0..2e-7.
void CTimeDomainTrans::SetWindowSpan(double& start, double& span, double s) const
{
    const double limit = GetMaxTime();
    double newSpan = s;
    if (s > 2 * limit)
        newSpan = 2 * limit;
    else if (s < 0)
        newSpan = 0;
    const double centre = start + span / 2;
    double newStart = centre - newSpan / 2;
    if (newStart <= -limit)
        newStart = -limit;
    else if (centre + newSpan / 2 >= limit)
        newStart = limit - newSpan;
    start = newStart;
    span = newSpan;
}

// Keeps the requested centre and narrows the window, where SetWindowSpan would slide it. With a
// limit of 2e-7 and span 2e-8, c = 1.95e-7 would reach 2.05e-7, so the span becomes 2 * 5e-9 =
// 1e-8 and the start 1.9e-7.
void CTimeDomainTrans::SetWindowCenter(double& start, double& span, double c) const
{
    const double limit = GetMaxTime();
    const double half = span / 2;
    if (c - half <= -limit)
        span = 2 * (limit + c);
    else if (c + half >= limit)
        span = 2 * (limit - c);
    start = c - span / 2;
}

void CTimeDomainTrans::SetGateStartTime(double t)
{
    std::lock_guard guard(m_lock);
    SetWindowStart(m_param.GateStartTime, m_param.GateSpanTime, t);
}

void CTimeDomainTrans::SetGateStopTime(double t)
{
    std::lock_guard guard(m_lock);
    SetWindowStop(m_param.GateStartTime, m_param.GateSpanTime, t);
}

void CTimeDomainTrans::SetGateSpanTime(double s)
{
    std::lock_guard guard(m_lock);
    SetWindowSpan(m_param.GateStartTime, m_param.GateSpanTime, s);
}

void CTimeDomainTrans::SetGateCenterTime(double c)
{
    std::lock_guard guard(m_lock);
    SetWindowCenter(m_param.GateStartTime, m_param.GateSpanTime, c);
}

void CTimeDomainTrans::SetGateType(int type)
{
    std::lock_guard guard(m_lock);
    m_param.GateType = type;
}

void CTimeDomainTrans::SetGateShape(int shape)
{
    std::lock_guard guard(m_lock);
    m_param.GateShape = shape;
}

void CTimeDomainTrans::SetGateState(int state)
{
    std::lock_guard guard(m_lock);
    m_param.GateState = state;
    // Must follow the store, since LimitTime looks at the states to decide which windows to fit.
    LimitTime();
}

void CTimeDomainTrans::SetTransTimeStart(double t)
{
    std::lock_guard guard(m_lock);
    SetWindowStart(m_param.TransTimeStart, m_param.TransTimeSpan, t);
}

void CTimeDomainTrans::SetTransTimeStop(double t)
{
    std::lock_guard guard(m_lock);
    SetWindowStop(m_param.TransTimeStart, m_param.TransTimeSpan, t);
}

void CTimeDomainTrans::SetTransTimeSpan(double s)
{
    std::lock_guard guard(m_lock);
    SetWindowSpan(m_param.TransTimeStart, m_param.TransTimeSpan, s);
}

void CTimeDomainTrans::SetTransTimeCenter(double c)
{
    std::lock_guard guard(m_lock);
    SetWindowCenter(m_param.TransTimeStart, m_param.TransTimeSpan, c);
}

// Stores the window as given, whereas the overload taking only a state fits the windows to the
// limit.
void CTimeDomainTrans::SetTransTimeState(double start, double span, int state)
{
    std::lock_guard guard(m_lock);
    m_param.TransTimeStart = start;
    m_param.TransTimeSpan = span;
    m_param.TransTimeState = state;
}

void CTimeDomainTrans::SetTransTimeState(int state)
{
    std::lock_guard guard(m_lock);
    m_param.TransTimeState = state;
    LimitTime();
}

void CTimeDomainTrans::SetTransStimulus(int stimulus)
{
    std::lock_guard guard(m_lock);
    m_param.TransStimulus = stimulus;
}

// Any type other than 1 leaves the stimulus as it was, so going back from band-pass does not
// restore an earlier one.
void CTimeDomainTrans::SetTransTimeType(int type)
{
    std::lock_guard guard(m_lock);
    m_param.TransTimeType = type;
    if (type == 1)
        m_param.TransStimulus = 1; // band-pass is always an impulse response
}

void CTimeDomainTrans::SetKbesPara(double beta)
{
    std::lock_guard guard(m_lock);
    m_param.KbesPara = beta;
}
