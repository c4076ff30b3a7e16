#pragma once

#include "tdarchive.h"
#include "tdtrans_export.h"
#include "timedomainparam.h"

#include <atomic>
#include <complex>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

class CTimeDomainTrans;

// The class record of the serialisable transform object.
struct TdRuntimeClass
{
    const char* className;
    uint32_t schema;
    CTimeDomainTrans* (*createObject)();
};

// Shown to the user when a transform runs out of memory; the program installs
// one that displays the texts, the library itself never opens a window.
using TdAllocFailHandler = void (*)(const char* caption, const char* text);

// One time-domain transform with gating: the parameters of the transform and
// the working state of one run of TStartTransform.
class TDTRANS_API CTimeDomainTrans
{
  public:
    using complex = std::complex<double>;

    static const TdRuntimeClass classCTimeDomainTrans;

    CTimeDomainTrans();
    CTimeDomainTrans(const CTimeDomainTrans&) = delete;
    virtual ~CTimeDomainTrans();
    CTimeDomainTrans& operator=(const CTimeDomainTrans& other);

    static CTimeDomainTrans* CreateObject();
    virtual const TdRuntimeClass* GetRuntimeClass() const;
    // Stores the parameters, or loads them when the tag matches. Returns false
    // when a read ran past the end of the archive; the parameters then stay.
    virtual bool Serialize(CTdArchive& ar);

    static void SetAllocFailHandler(TdAllocFailHandler handler);
    const std::string& GetLockName() const { return m_lockName; }

    void Reset();
    // 0 leaves the DC value of a low-pass run out. Returns 1.
    int SetEnableDcValue(int flag);
    void TSetTimeDomainParam(TIMEDOMAINTRANSPARAM param);
    void GetTimeDomainTransParam(TIMEDOMAINTRANSPARAM& param) const;
    void TSetDTFParam(double start, double span, double transStart, double transSpan, int points, double beta,
                      int stimulus, int type);
    void TSetTimeGateParam(double gateStart, double gateSpan, int gateType, int gateShape, double sweepTime,
                           double start, double span, double transStart, double transSpan, int points,
                           double beta, int stimulus, int type);
    // Transforms and gates `data` (max(N, L) values; outPoints 0 means L = N).
    // Returns
    //    0  success: the first L values are the result;
    //   -1  the transform step failed for lack of memory;
    //   -2  the gating step failed for lack of memory;
    //   -3  unusable arguments: no data, fewer than 1 point, L below N, a
    //       gate shape outside 0..3, a start, span, sweep time, gate or
    //       transform window or window beta that is not a finite number, or
    //       a negative span;
    //   -4  a low-pass run on a frequency grid that is not harmonic;
    //   -5  no memory for the work array.
    // On failure `data` is unchanged.
    int TStartTransform(complex* data, int outPoints);

    void SetPoints(int points);
    void SetStartStimu(double start);
    void SetSpanStimu(double span);
    void SetSweepTime(double time);
    void SetChState(double start, double span, int points);
    void GetChState(double& start, double& span, int& points) const;
    double GetMaxTime() const;
    double GetLimitTime(double* time) const;
    void LimitTime();

    void SetGateStartTime(double t);
    void SetGateStopTime(double t);
    void SetGateSpanTime(double s);
    void SetGateCenterTime(double c);
    void SetGateType(int type);
    void SetGateShape(int shape);
    void SetGateState(int state);

    void SetTransTimeStart(double t);
    void SetTransTimeStop(double t);
    void SetTransTimeSpan(double s);
    void SetTransTimeCenter(double c);
    void SetTransTimeState(double start, double span, int state);
    void SetTransTimeState(int state);
    void SetTransStimulus(int stimulus);
    void SetTransTimeType(int type);
    void SetKbesPara(double beta);

    int GetPoints() const { return m_param.Points; }
    double GetStartStimu() const { return m_param.StartStimu; }
    double GetSpanStimu() const { return m_param.SpanStimu; }
    double GetSweepTime() const { return m_param.SweepTime; }
    double GetGateStartTime() const { return m_param.GateStartTime; }
    double GetGateSpanTime() const { return m_param.GateSpanTime; }
    int GetGateType() const { return m_param.GateType; }
    int GetGateShape() const { return m_param.GateShape; }
    int GetGateState() const { return m_param.GateState; }
    double GetTransTimeStart() const { return m_param.TransTimeStart; }
    double GetTransTimeSpan() const { return m_param.TransTimeSpan; }
    int GetTransTimeState() const { return m_param.TransTimeState; }
    int GetTransStimulus() const { return m_param.TransStimulus; }
    int GetTransTimeType() const { return m_param.TransTimeType; }
    double GetKbesPara() const { return m_param.KbesPara; }

  private:
    // Run flags of the current run; they belong to this object so that runs on
    // different objects never see each other's.
    struct RunFlags
    {
        bool lowPass = false;
        bool transOn = false;
        bool gateOn = false;
    };

    // The steps of a run. FftTrans gives 0 or non-zero on failure; the
    // transform steps (ChirpZTrans, DoTimeDomain) 0 or -1, the gating steps
    // (BuildGate, GateTrans, BuildGateComp, DoGating) 0 or -2, when memory ran
    // out or the FFT failed.
    static double Besi(double x);
    double WindowTrans(double* w, int count, double beta, bool oneSided, int mode) const;
    void StimulTrans(double* w, int stimulus) const;
    int FftTrans(complex* x, std::size_t length, int flag) const;
    void ChirpZSet(complex* v, double a) const;
    int ChirpZTrans(const complex* v, double a, double b, double c, double d);
    void ComputeDcValue();
    double ComputeTg0Value() const;
    void TdRamp(double tau0);
    int DoTimeDomain();
    int BuildGate(double* g, int shape, double span, double centre) const;
    int GateTrans(complex* x, const double* g) const;
    int BuildGateComp(double* c, const double* g, const double* window, double centre) const;
    int DoGating();
    // 1 when the grid is harmonic (start = span / (points - 1)), else 0.
    static int StateIsValidForLowPass(double start, double span, int points);
    bool UsableParameters() const;
    std::size_t RunLengthNeeded(int points) const;

    // Unlocked bodies shared by the locked setters.
    void SetParamUnlocked(const TIMEDOMAINTRANSPARAM& param);
    void SetWindowStart(double& start, double& span, double t) const;
    void SetWindowStop(double& start, double& span, double t) const;
    void SetWindowSpan(double& start, double& span, double s) const;
    void SetWindowCenter(double& start, double& span, double c) const;
    void ClampWindow(double& start, double& span) const;
    void ReportAllocFailure() const;
    int Run(complex* data, int outPoints); // the codes of TStartTransform

    static std::atomic<int> s_index;

    std::mutex m_lock;
    std::string m_lockName;
    TIMEDOMAINTRANSPARAM m_param{};
    int32_t m_enableDcValue = 1;

    // Working state of one run.
    RunFlags m_flags;
    double m_beta = 0;
    double m_f0 = 0;
    double m_df = 0;
    double m_t0 = 0;
    double m_tStop = 0;
    double m_dt = 0;
    double m_gateStart = 0;
    double m_gateSpan = 0;
    double m_dcValue = 0;
    int m_n = 0;
    std::size_t m_m = 0;
    int m_l = 0;
    std::size_t m_workLength = 0;
    complex* m_work = nullptr;
    complex* m_data = nullptr;
    // Where the chirp-z transform of the run reads its n samples and writes
    // its L results (the work array unless set), and the weights it applies
    // to the samples on the way in (none unless set): each sample is read,
    // weighted and turned by its phasor in one pass, and each result turned
    // and stored in one.
    const complex* m_chirpInput = nullptr;
    const double* m_chirpWeights = nullptr;
    complex* m_chirpOutput = nullptr;
};
