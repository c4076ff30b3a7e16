#pragma once

#include <atomic>
#include <complex>
#include <cstddef>

#include "calparastd.h"
#include "errcorr_export.h"

// Calibration arithmetic (standard model, error terms, correction of one to
// four ports) and trace-format arithmetic. Every operation works on one point
// (group delays along an array aside);
// arrays belong to the caller and are written only when the call succeeds.
// Delays are in ns, angles in degrees unless the name says radians, and every
// angle conversion uses the single-precision value of pi.
//
// Term layouts (consecutive complex values):
//   one-port      [Ed, Es, Er]
//   two-port      [EDF, ESF, ERF, EXF, ELF, ETF, EDR, ESR, ERR, EXR, ELR, ETR]
//   two-port cal  readings 0..11: port-1 open, short, load, isolation S21,
//                 thru S11, thru S21, then port 2 the same way (S22, S12)
//   four-port     48 values: per port [EDi, ESi, ERi] (0..11), then per pair
//                 (1,2) (1,3) (1,4) (2,3) (2,4) (3,4) with ports (p, q):
//                 [EXqp, ELqp, ETqp, EXpq, ELpq, ETpq]
//   matrices      4x4 row-major, element (i, j) at 4 (i-1) + (j-1)
using OnePortErrorTerms = std::complex<double>[3];
using TwoPortErrorTerms = std::complex<double>[12];
using TwoPortCalMeasurements = std::complex<double>[12];
using FourPortMatrix = std::complex<double>[16];
using FourPortErrorTerms = std::complex<double>[48];

class ERRCORR_EXPORT CErrCorr
{
  public:
    using Complex = std::complex<double>;

    CErrCorr();
    ~CErrCorr();
    CErrCorr(const CErrCorr& other);
    CErrCorr& operator=(const CErrCorr& other);

    // Divisor floor: magnitudes below 1e-100 become 1e-100 (+0j).
    static void DEVISOR_VALID(double& value);
    static void DEVISOR_VALID(Complex& value);

    double TSetSystemZ0(double ohms);
    double GetSystemZ0() const { return m_systemZ0.load(std::memory_order_relaxed); }
    // Kept for callers of the interface; the object holds no standard.
    void TSetCalStd(CalParaStd standard);

    // Response, response with isolation, one-port (status 0, 0, 1 or the
    // standard model's negative code).
    int TGetResponseCalError(CalParaStd standard, double hz, const Complex* reading, Complex* term,
                             int model);
    int TResponseCorrect(const Complex& reading, const Complex* term, Complex& out) const;
    int TGetRespIsolCalError(const CalParaStd* standards, double hz, const Complex* readings, Complex* terms,
                             int model);
    int TResponseIsolCorrect(const Complex& reading, const Complex* terms, Complex& out) const;
    int TGetOnePortCalError(const CalParaStd* standards, double hz, const Complex* readings, Complex* terms,
                            int model);
    // The same for `sets` sets of three readings at one frequency (readings
    // and terms 3 per set): the standards are modelled once for them all.
    int TGetOnePortCalErrors(const CalParaStd* standards, double hz, int sets, const Complex* readings,
                             Complex* terms, int model);
    int TOnePortCorrect(const Complex& reading, const Complex* terms, Complex& out) const;

    // Twelve-term two-port; which: 0 S11, 1 S21, 2 S12, 3 S22 from readings
    // S11m, S21m, S12m, S22m.
    int TGetFullTwoPortCalError(const CalParaStd* standards, double hz, const Complex* readings,
                                Complex* terms, bool noIsolation, int model);
    // The same for count points at once: readings and terms 12 per point,
    // point p at hz[p]. Every standard the twelve records hold is modelled
    // once per point, whichever records share it. Stops at a standard the
    // model does not know (its code; the points before it written).
    int TGetFullTwoPortCalErrors(const CalParaStd* standards, const double* hz, int count,
                                 const Complex* readings, Complex* terms, bool noIsolation, int model);
    int TFullTwoPortCorrect(int which, const Complex* readings, const Complex* terms, Complex& out) const;
    // All four at once into out[4] (S11, S21, S12, S22), each the same value
    // TFullTwoPortCorrect gives; the shared steps are done once.
    int TFullTwoPortCorrectAll(const Complex* readings, const Complex* terms, Complex* out) const;

    // n = 1..4 ports; measured[16], terms[48], corrected[16] (only its n x n
    // block is written). Keeps its work matrices per call: safe to call from
    // several threads at once.
    int TCorFourPort(int n, const Complex* measured, const Complex* terms, Complex* corrected) const;

    // Magnitude, return loss and SWR. Names ending in "la" take a polar pair
    // (real part linear magnitude, imaginary part angle in radians).
    double TGetMagnLinear(const Complex& z) const;
    double TGetMagnRL(const Complex& z) const;
    double TGetMagnRLla(const Complex& polar) const;
    double TGetMagnRLtoLinear(double db) const;
    double TGetCableRL(double db) const;
    double TGetMagnSWR(const Complex& z) const;
    double TGetMagnSWRla(const Complex& polar) const;
    double RLtoSWR(double db) const;

    // Phase.
    double TGetPhaseDegrees(const Complex& z) const;
    double TGetPhaseDegreesla(const Complex& polar) const;
    double TGetPhaseRadians(const Complex& z) const;
    double TExPhase2Deg(double degrees) const;
    double TDeg2Radians(double degrees) const;
    double TRadians2Deg(double radians) const;
    Complex TPolar2Rec(double magnitude, double radians) const;
    Complex TPolar2Rec(const Complex& polar) const;

    // Impedance and admittance of a reflection (ohms, siemens, pF, nH).
    double GetSmithR(const Complex& gamma) const;
    double GetSmithX(const Complex& gamma) const;
    double GetSmithG(const Complex& gamma) const;
    double GetSmithB(const Complex& gamma) const;
    double GetSmithC(const Complex& gamma, double hz) const;
    double GetSmithL(const Complex& gamma, double hz) const;

    // Series and shunt element of a transmission coefficient.
    double GetSeriesR(const Complex& s21) const;
    double GetSeriesX(const Complex& s21) const;
    double GetSeriesC(const Complex& s21, double hz) const;
    double GetSeriesL(const Complex& s21, double hz) const;
    double GetShuntR(const Complex& s21) const;
    double GetShuntX(const Complex& s21) const;
    double GetShuntC(const Complex& s21, double hz) const;
    double GetShuntL(const Complex& s21, double hz) const;

    // Group delay in ns between neighbouring points df Hz apart, and
    // magnitude/phase interpolation at x between (x1, z1) and (x2, z2).
    double TGetGroupDelay(const Complex& z1, const Complex& z2, double df) const;
    double TGetGroupDelayla(const Complex& p1, const Complex& p2, double df) const;
    // TGetGroupDelay(z[k], z[k + 1], df) into out[k] for k < count - 1, with
    // one phase per point.
    void TGetGroupDelays(const Complex* z, std::size_t count, double df, double* out) const;
    // The Phase format's phases in degrees of z[0 .. count) (PhaseFormatDegrees
    // of each), several at a time; the same bits on every processor path.
    void TGetPhasesDegrees(const Complex* z, std::size_t count, double* out) const;
    // The same phases as complex values with a zero imaginary part.
    void TGetPhasesDegrees(const Complex* z, std::size_t count, Complex* out) const;
    // The same phases with a phase offset in degrees added, each sum wrapped
    // once into -180..180 (above 180 less 360, below -180 plus 360).
    void TGetPhasesDegrees(const Complex* z, std::size_t count, double* out, double offset) const;
    Complex RealImagInter(const Complex& z1, const Complex& z2, double x1, double x, double x2) const;

    // Delay phase in degrees (-180..180) of a delay in ns at hz.
    double TEDelayDegrees(double ns, double hz, double factor) const;
    double TPortExtDegrees(double ns, double hz, double factor) const;

    // Smoothing, sweep averaging and marker statistics.
    int TGetSmoothPointNum(double aperturePercent, int points) const;
    Complex TGetSmoothData(const Complex* data, int index, int aperture, int points) const;
    double TGetSmoothData(const double* data, int index, int aperture, int points) const;
    double TSwpAvg(double oldValue, double newValue, bool restart, int count) const;
    Complex TSwpAvg(Complex oldValue, Complex newValue, bool restart, int count) const;
    double TMarkerStsMean(const double* values, int count) const;
    double TMarkerStsSdev(const double* values, int count) const;
    double TMarkerStsPeaktoPeak(const double* values, int count) const;

    // Distance-to-fault scales (one-way distances in metres, times in ns).
    double TMaxDTFValue(double startHz, double stopHz, int points, double velocityFactor) const;
    double TDTFTime2Distance(double ns, double velocityFactor) const;
    double TDTFDistance2Time(double metres, double velocityFactor) const;

    // One-way transmission of a reciprocal two-port from the corrected
    // readings of an open (a), a short (b) and a load (c) behind it.
    Complex MixerCalValue(Complex a, Complex b, Complex c) const;

  private:
    void InitCalSta();
    // Model value of a standard at hz: 1, or -1 (out untouched) for a type the
    // model does not know. model 0: lossless dispersive; otherwise lossy coax.
    int TGetCalStd(const CalParaStd& standard, double hz, Complex& out, int model);
    // The model values of the twelve records at hz, record i taken from
    // record first[i] when that is an earlier one with the same bytes; 0, or
    // the first negative code.
    int ModelValuesOnce(const CalParaStd* standards, const int first[12], double hz, int model, Complex g[12]);

    // Set by the pages and the remote commands while the sweep converts with
    // it: one word, read and written atomically.
    std::atomic<double> m_systemZ0;
};

namespace errcorr
{
// The Phase format's phase in degrees of re + j im, on TGetPhaseDegrees'
// scale: away from the real axis from the arc tangent of the parts (within
// 1e-13 of TGetPhaseDegrees there), near it, and for a zero, a magnitude
// too small or large to square or a point that is not finite,
// TGetPhaseDegrees itself.
ERRCORR_EXPORT double PhaseFormatDegrees(double re, double im);

// The widest vector instructions the array passes may use, for tests and
// benchmarks of each path; by default all the processor has.
enum class VectorPath
{
    Plain,
    Avx2,
    Avx512,
};
ERRCORR_EXPORT void SetWidestVectorPath(VectorPath path);

// The magnitude/phase form calibration standards are stored in, many points
// at a time, before its rounding to float: magnitude[k] = |z[k]| and
// degrees[k] = arg z[k] * 180 / pi (pi in double), each within a few units
// in the last place of the runtime's hypot and atan2. The phase of a zero or
// of a point with a part that is not finite is left to the caller: the
// value written there means nothing.
ERRCORR_EXPORT void StoredPolarParts(const std::complex<float>* z, std::size_t count, double* magnitude,
                                     double* degrees);
// The points of stored (magnitude, degrees) pairs: the phase reduced by
// whole turns toward zero, then magnitude (cos, sin) of it in radians, as
// std::polar gives it within about two units in the last place of the
// magnitude.
ERRCORR_EXPORT void ComplexFromStoredPolar(const std::complex<float>* stored, std::size_t count,
                                           std::complex<double>* out);
} // namespace errcorr

// Exported for the interface's completeness; nothing reads them.
ERRCORR_EXPORT extern int nerrcorr;
ERRCORR_EXPORT int fnerrcorr();
