#pragma once

#include <algorithm>
#include <complex>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

struct MarkerPoint;

// Plane geometry of the segment clipping: integer points, and rectangles given
// by two opposite corners in any order.
struct GeoPoint
{
    int32_t x = 0;
    int32_t y = 0;
    friend bool operator==(const GeoPoint&, const GeoPoint&) = default;
};

struct GeoRect
{
    GeoPoint a;
    GeoPoint b;
};

bool PointInRect(int x, int y, const GeoRect& rect);
// Touching counts as crossing.
bool SegmentsIntersect(GeoPoint p1, GeoPoint p2, GeoPoint p3, GeoPoint p4);
// Intersection of the lines p1-p2 and p3-p4, truncated toward zero. For
// collinear lines: the midpoint of the two middle points of the four along
// the line (the middle of the overlap when the segments overlap); for
// parallel distinct lines: p1.
GeoPoint LineIntersection(GeoPoint p1, GeoPoint p2, GeoPoint p3, GeoPoint p4);
// Bisects from an outside point toward an inside point until both are at
// most one unit apart; returns the last inside point.
GeoPoint BisectToRectEdge(GeoPoint outside, GeoPoint inside, const GeoRect& rect);

using ComplexList = std::vector<std::complex<double>>;

// Positions in the port-pair list (2,1), (1,2), (3,1), (1,3), (4,1), (1,4),
// (3,2), (2,3), (4,2), (2,4), (4,3), (3,4) of (receiver, source): the path
// index 0..11 (0 when absent), half of it the pair index; and the pair of a path.
int GetPortPairIndex(int first, int second);
int GetPortPairHalfIndex(int first, int second);
std::pair<int, int> GetPortPair(int index);

// Magnitude and phase of a (at x0) and b (at x1) interpolated linearly at x;
// b itself when x1 equals x0.
std::complex<double> InterpolateMagPhase(std::complex<double> a, std::complex<double> b, double x0, double x,
                                         double x1);
// Wrap count after the step from `previous` to `current` (degrees within
// -180..180) of a phase unwrapped from count m: the turn that keeps the step
// within half a turn. A step from a positive to a negative phase that falls
// by 180 degrees or more adds a turn, a step from a negative to a positive
// phase that rises by 180 degrees or more takes one off. Every phase unwrap
// of the program takes its turns here, so a phase sampled less than half a
// turn apart comes out continuous.
int NextPhaseWrap(int m, double previous, double current);
// Rewrites n points in place as (linear magnitude, phase in degrees) pairs,
// the phase unwrapped along the points: each step is taken within half a
// turn (NextPhaseWrap: a step from a positive to a negative phase that falls
// by 180 degrees or more adds a turn, the reverse step takes one off), so
// that the phase interpolated between two points is the standard's. The
// form the channels keep their stored calibration standards in.
void ConvertToMagnitudePhase(std::complex<float>* points, int n);
// The same for values held as (linear magnitude, phase in degrees) pairs,
// as the factory arrays are; the result is rectangular.
std::complex<double> InterpolateStoredMagPhase(std::complex<double> p0, std::complex<double> p1, double x0,
                                               double x, double x1);

// The program's general utilities, all static. Paths use "/" as separator.
class CUtils
{
  public:
    virtual ~CUtils();

    // Names
    static std::string FormatSParamName(int i, int j);
    static void GetSParamNames(int a, int b, std::string out[4]);
    // 1 for a receiver name such as "A(1)" or "R(2)", else 0 with the port
    // numbers taken from an S-parameter or ratio name.
    static int GetReceiverName(const std::string& name, int* first, int* second);
    // The name a wave or wave ratio ("b2,1", "a1,1", "b2/a1,1": waves, ","
    // and the source port) is measured under: the test receiver of port k
    // with port s sourcing for bk,s ("B(1)"), the source's reference
    // receiver for as,s ("R(1)") and S(i,j) for bi/aj ("S21", measured with
    // port j sourcing whatever the source port). Empty for a wave no
    // receiver sees (an incident wave at a port that does not source, no
    // source port) and for any other ratio. A name without "," comes back
    // unchanged.
    static std::string MeasuredWaveName(const std::string& name);
    static int GetFormatIndex(const std::string& name);

    // Search and interpolation
    static void FindBracket(const double* values, double x, int count, int* below, int* above);
    static void FindCrossing(const double* values, double target, int count, int start, int* low, int* high,
                             int backward);
    // The same over value(i), i from 0 to count - 1.
    template <class Value>
    static void FindCrossingOf(const Value& value, double target, int count, int start, int* low, int* high,
                               int backward)
    {
        if (count <= 0)
            return;
        const auto strictlyBetween = [target](double a, double b)
        { return (a < target && target < b) || (b < target && target < a); };
        if (backward)
        {
            for (int i = std::min(start, count - 1); i > 1; --i)
                if (strictlyBetween(value(i), value(i - 1)))
                {
                    *low = i - 1;
                    *high = i;
                    return;
                }
            return;
        }
        for (int i = std::max(start, 0); i < count - 1; ++i)
            if (strictlyBetween(value(i), value(i + 1)))
            {
                *low = i;
                *high = i + 1;
                return;
            }
    }
    static int InterpolateAtStimulus(double first, double last, double x, const double* xs, const double* ys,
                                     unsigned count, double* value, double left[2], double right[2]);
    // Converts left's and right's values in place into the readout values of
    // the display format and interpolates target's at its stimulus.
    static void InterpolateMarkerPoint(MarkerPoint& left, MarkerPoint& right, MarkerPoint& target,
                                       int format);

    // Level corrections of the power-recoup tables in dB at port 0..3,
    // frequency f between points i0 and i1 of F (equal: on that point), and
    // the level in dBm: version 1/2 sets and version 3 sets.
    static double InterpolatePowerCorrection(int port, const double* F, double f, int i0, int i1,
                                             double level);
    // The same at one level over a block: out[k] at f[k] between the points
    // of brackets[k] (pairs i0, i1), the level's rows chosen once.
    static void InterpolatePowerCorrections(int port, const double* F, const double* f,
                                            const std::pair<int, int>* brackets, int count, double level,
                                            double* out);
    // Whether the level tables hold the rows InterpolateLevelCorrection
    // needs (a version 3 set); without them it gives 0 at every level.
    static bool HasLevelRows();
    static double InterpolateLevelCorrection(int port, const double* F, double f, int i0, int i1,
                                             double level);

    // Phase unwrapping (degrees), each step within half a turn
    // (NextPhaseWrap); out receives the unwrapped phase as real parts.
    static void UnwrapPhase(const double* phases, ComplexList& out, int n);
    static int BeginPhaseUnwrap(const double* phases, ComplexList& out, int n, int* count, int* flag);
    static void ContinuePhaseUnwrap(const double* phases, ComplexList& out, int start, int end, int* count,
                                    int flag);

    // Texts and numbers
    static double FormatWithSIPrefix(double x, std::string& prefix, std::string& text, int width);
    static void FitToWidth(std::string& text, int width);
    static std::string FormatSignedFrequency(double f);
    static std::string TrimTrailingZeros(const std::string& text);
    static int ShiftByteLanes(int v);

    // Files and folders
    static bool PathIsFolder(const std::string& path);
    static bool CreateFolderPath(const std::string& path);
    static int DeleteFolderTree(const std::string& path);
    static int CopyFileToFolder(const std::string& source, const std::string& target, int failIfExists);

    // MD5
    static uint8_t* MD5Digest(uint8_t digest[16], const uint8_t* data, int length);

    // Clips the segment p-q to the rectangle with corners (x1,y1), (x2,y2).
    static int ClipSegmentToRect(int x1, int y1, int x2, int y2, GeoPoint& p, GeoPoint& q);
};
