/*
 * Creates, copies, stores and configures transform objects, and holds the out-of-memory callback
 * they share. The settings live in m_param; the bulk setters replace it whole under m_lock, and a
 * later run reads it. Values are taken as given here, and it is the run that rejects unusable ones
 * with -3.
 */
#include "timedomaintrans.h"

#include <atomic>
#include <cstdio>

namespace
{
// Written ahead of the fields and compared on loading, so changing it makes existing archives load
// as a mismatch.
constexpr char kSerialTag[] = "CTimeDomain";
// Shared by all objects; atomic, so a handler can be installed while another thread reports a
// failure.
std::atomic<TdAllocFailHandler> g_allocFailHandler{nullptr};

// The caller owns the new object. Both the class record and CreateObject come through here.
CTimeDomainTrans* CreateTimeDomainTrans()
{
    return new CTimeDomainTrans;
}
} // namespace

const TdRuntimeClass CTimeDomainTrans::classCTimeDomainTrans = {"CTimeDomainTrans", 1,
                                                                &CreateTimeDomainTrans};
std::atomic<int> CTimeDomainTrans::s_index{0};

CTimeDomainTrans::CTimeDomainTrans()
{
    // fetch_add gives the value before the increment, so the first object is number 0 and two
    // threads constructing at once still get different names.
    const int number = s_index.fetch_add(1);
    char name[48];
    std::snprintf(name, sizeof name, "TIMEDOMAIN LOCK %d", number);
    m_lockName = name;
    m_enableDcValue = 1;
    Reset();
}

CTimeDomainTrans::~CTimeDomainTrans() = default;

// Copies only the parameters. The lock name, the DC flag and the state of a run stay with each
// object, and the mutex could not be copied at all.
CTimeDomainTrans& CTimeDomainTrans::operator=(const CTimeDomainTrans& other)
{
    if (this != &other)
        m_param = other.m_param;
    return *this;
}

CTimeDomainTrans* CTimeDomainTrans::CreateObject()
{
    return CreateTimeDomainTrans();
}

const TdRuntimeClass* CTimeDomainTrans::GetRuntimeClass() const
{
    return &classCTimeDomainTrans;
}

void CTimeDomainTrans::SetAllocFailHandler(TdAllocFailHandler handler)
{
    g_allocFailHandler.store(handler);
}

void CTimeDomainTrans::ReportAllocFailure() const
{
    // The pointer is loaded once and tested and called through the local, so a handler cleared in
    // between cannot lead to a null call.
    if (TdAllocFailHandler handler = g_allocFailHandler.load())
        handler("Notice", "Memory allocation failed");
}

// The fields carry no labels, so the write list and the read list must keep the same order, which
// is not the order of the struct. A new field has to go into both at the same place.
bool CTimeDomainTrans::Serialize(CTdArchive& ar)
{
    if (ar.IsStoring())
    {
        ar.WriteString(kSerialTag);
        ar.WriteInt32(m_param.GateState);
        ar.WriteInt32(m_param.TransTimeState);
        ar.WriteDouble(m_param.GateSpanTime);
        ar.WriteDouble(m_param.GateStartTime);
        ar.WriteDouble(m_param.KbesPara);
        ar.WriteDouble(m_param.SpanStimu);
        ar.WriteDouble(m_param.StartStimu);
        ar.WriteDouble(m_param.SweepTime);
        ar.WriteInt32(m_param.TransStimulus);
        ar.WriteDouble(m_param.TransTimeStart);
        ar.WriteDouble(m_param.TransTimeSpan);
        ar.WriteInt32(m_param.GateShape);
        ar.WriteInt32(m_param.GateType);
        ar.WriteInt32(m_param.Points);
        ar.WriteInt32(m_param.TransTimeType);
        return true;
    }
    std::string tag;
    if (!ar.ReadString(tag))
        return false;
    // A foreign tag is not an error: the parameters stay, and only the tag has been read from the
    // archive.
    if (tag != kSerialTag)
        return true;
    // Read into a copy so that a short archive leaves the parameters as they were.
    TIMEDOMAINTRANSPARAM p = m_param;
    // && runs left to right and stops at the first failed read, which keeps the archive order and
    // skips the rest.
    bool ok = ar.ReadInt32(p.GateState) && ar.ReadInt32(p.TransTimeState) && ar.ReadDouble(p.GateSpanTime) &&
              ar.ReadDouble(p.GateStartTime) && ar.ReadDouble(p.KbesPara) && ar.ReadDouble(p.SpanStimu) &&
              ar.ReadDouble(p.StartStimu) && ar.ReadDouble(p.SweepTime) && ar.ReadInt32(p.TransStimulus) &&
              ar.ReadDouble(p.TransTimeStart) && ar.ReadDouble(p.TransTimeSpan) &&
              ar.ReadInt32(p.GateShape) && ar.ReadInt32(p.GateType) && ar.ReadInt32(p.Points) &&
              ar.ReadInt32(p.TransTimeType);
    if (!ok)
        return false;
    m_param = p;
    return true;
}

// Both states are 0, so a run with these values only copies its data. 201 points over 1e9 put the
// alias limit at 200 / 1e9 = 2e-7, well outside the two windows of -1e-8 to 1e-8. The DC flag is
// not touched.
void CTimeDomainTrans::Reset()
{
    m_param.Points = 201;
    m_param.StartStimu = 1e9;
    m_param.SpanStimu = 1e9;
    m_param.SweepTime = 2.4e-5;
    m_param.GateStartTime = -1e-8;
    m_param.GateSpanTime = 2e-8;
    m_param.GateType = 1;
    m_param.GateShape = 2;
    m_param.GateState = 0;
    m_param.TransTimeStart = -1e-8;
    m_param.TransTimeSpan = 2e-8;
    m_param.TransTimeState = 0;
    m_param.TransStimulus = 1;
    m_param.TransTimeType = 1;
    m_param.KbesPara = 6.0;
}

int CTimeDomainTrans::SetEnableDcValue(int flag)
{
    m_enableDcValue = flag;
    return 1;
}

// The caller must hold m_lock. Locking here would deadlock the setters that call it, as std::mutex
// is not recursive.
void CTimeDomainTrans::SetParamUnlocked(const TIMEDOMAINTRANSPARAM& param)
{
    m_param = param;
}

void CTimeDomainTrans::TSetTimeDomainParam(TIMEDOMAINTRANSPARAM param)
{
    std::lock_guard guard(m_lock);
    SetParamUnlocked(param);
}

void CTimeDomainTrans::GetTimeDomainTransParam(TIMEDOMAINTRANSPARAM& param) const
{
    param = m_param;
}

// Sets up a transform without a gate. The gate window is made equal to the transform window, and
// the sweep time takes transSpan too. The old parameters are read under the same lock as the
// write, so no other locked setter can slip in between.
void CTimeDomainTrans::TSetDTFParam(double start, double span, double transStart, double transSpan,
                                    int points, double beta, int stimulus, int type)
{
    std::lock_guard guard(m_lock);
    TIMEDOMAINTRANSPARAM p = m_param; // the gate type is not given and keeps its value
    p.Points = points;
    p.StartStimu = start;
    p.SpanStimu = span;
    p.SweepTime = transSpan;
    p.GateStartTime = transStart;
    p.GateSpanTime = transSpan;
    p.GateShape = 2;
    p.GateState = 0;
    p.TransTimeStart = transStart;
    p.TransTimeSpan = transSpan;
    p.TransTimeState = 1;
    p.TransStimulus = stimulus;
    p.TransTimeType = type;
    p.KbesPara = beta;
    SetParamUnlocked(p);
}

void CTimeDomainTrans::TSetTimeGateParam(double gateStart, double gateSpan, int gateType, int gateShape,
                                         double sweepTime, double start, double span, double transStart,
                                         double transSpan, int points, double beta, int stimulus, int type)
{
    std::lock_guard guard(m_lock);
    // Starts uninitialised, unlike the copy in TSetDTFParam, so every field must be assigned
    // below; a field added to the struct needs a line here too.
    TIMEDOMAINTRANSPARAM p;
    p.Points = points;
    p.StartStimu = start;
    p.SpanStimu = span;
    p.SweepTime = sweepTime;
    p.GateStartTime = gateStart;
    p.GateSpanTime = gateSpan;
    p.GateType = gateType;
    p.GateShape = gateShape;
    // With both states at 1 a run gates the data first and then transforms the gated response.
    p.GateState = 1;
    p.TransTimeStart = transStart;
    p.TransTimeSpan = transSpan;
    p.TransTimeState = 1;
    p.TransStimulus = stimulus;
    p.TransTimeType = type;
    p.KbesPara = beta;
    SetParamUnlocked(p);
}
