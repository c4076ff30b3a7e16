#pragma once

// The simulator's measurement model: a device under test of up to four
// ports seen through one error box per port. Each box sits between the
// port's receivers (reference a, test b) and the device's port:
//   b  = e00 a + e01 b'        (directivity, reverse tracking)
//   a' = e10 a + e11 b'        (forward tracking, source match)
// with b' the wave leaving the device and a' the wave entering it. A port
// that is not the source is terminated on the receiver side: a = G b, G
// being the port's switch term; its load match follows from the box.
// Leakage from the source straight into another port's test receiver is
// the isolation term.

#include <array>
#include <atomic>
#include <cstdint>
#include <complex>
#include <functional>
#include <mutex>
#include <random>

namespace sim
{

using Complex = std::complex<double>;
inline constexpr int kMaxPorts = 4;
using SMatrix = std::array<std::array<Complex, kMaxPorts>, kMaxPorts>; // [receive][source]

struct ErrorBoxTerms
{
    Complex directivity;               // e00
    Complex sourceMatch;               // e11
    Complex forwardTracking{1.0, 0.0}; // e10
    Complex reverseTracking{1.0, 0.0}; // e01
    Complex switchTerm;                // G: termination of the receiver side when not driven
    double trackingDelay = 0.0;        // s, applied to both tracking terms (cable length)

    // The terms at frequency f (Hz).
    ErrorBoxTerms At(double f) const;
    Complex ReflectionTracking() const { return forwardTracking * reverseTracking; }
    // What the device sees at this port while another port is the source.
    Complex LoadMatch() const;
    // Sets the switch term so that the load match becomes `loadMatch`.
    void SetLoadMatch(Complex loadMatch);
};

// Two-port blocks and one-port standards as functions of frequency.
struct TwoPortS
{
    Complex s11, s21, s12, s22;
};
using OnePortFunction = std::function<Complex(double f)>;
using TwoPortFunction = std::function<TwoPortS(double f)>;
using SMatrixFunction = std::function<SMatrix(double f)>;
// A device whose S-matrix depends on the source level (an amplifier driven
// into compression): called with the frequency, the level in dBm and the
// matrix the device has at small signal.
using LevelDependence = std::function<SMatrix(double f, double levelDbm, const SMatrix& smallSignal)>;

namespace standards
{
OnePortFunction Open();
OnePortFunction Short();
OnePortFunction Load();
OnePortFunction Reflect(Complex gamma);
TwoPortFunction Thru();
// A matched line: delay in seconds, loss in dB over its length.
TwoPortFunction Line(double delay, double lossDb = 0.0);
// A series-resonator band-pass between the two ports (Z0 = 50 ohm).
TwoPortFunction Filter(double centre, double bandwidth);
} // namespace standards

// What is connected to the test ports. Ports that are not given anything see
// a perfect load. A full matrix, when set, replaces the per-port pieces.
class CDeviceUnderTest
{
  public:
    void Clear();
    void SetOnePort(int port, OnePortFunction standard);          // port 1..4
    void SetTwoPort(int port1, int port2, TwoPortFunction block); // s11 at port1
    void SetMatrix(SMatrixFunction matrix);
    // The device's own level dependence; empty: linear. It belongs to this
    // device: whatever replaces the device on the ports is linear again.
    void SetLevelDependence(LevelDependence dependence);
    SMatrix Evaluate(double f) const;
    SMatrix Evaluate(double f, double levelDbm) const;

  private:
    struct Connection
    {
        int port1 = 0;
        int port2 = 0; // 0 for a one-port standard
        OnePortFunction onePort;
        TwoPortFunction twoPort;
    };
    std::array<Connection, kMaxPorts> m_ports{}; // indexed by port - 1
    SMatrixFunction m_matrix;
    LevelDependence m_level;
};

// Raw receiver waves of one point for one source port (normalised: the
// source's incident wave is 1 before any leakage and noise).
struct ReceiverWaves
{
    std::array<Complex, kMaxPorts> a{}; // reference receivers R1..R4
    std::array<Complex, kMaxPorts> b{}; // test receivers A..D
};

class CDeviceModel
{
  public:
    explicit CDeviceModel(int portCount = 4);

    int PortCount() const;
    void SetPortCount(int portCount);
    void SetErrorBox(int port, const ErrorBoxTerms& terms);
    ErrorBoxTerms ErrorBox(int port) const;
    // Leakage into the test receiver of `receivePort` while `sourcePort` drives.
    void SetIsolation(int receivePort, int sourcePort, Complex leakage);
    Complex Isolation(int receivePort, int sourcePort) const;
    // Gaussian noise of standard deviation sigma on every real and imaginary
    // part, from a generator seeded with `seed` (same seed, same readings).
    void SetNoise(double sigma, uint64_t seed);

    // Changes what is connected; safe while a sweep is being served.
    void SetDevice(const CDeviceUnderTest& device);
    void SetOnePort(int port, OnePortFunction standard);
    void SetTwoPort(int port1, int port2, TwoPortFunction block);
    void SetMatrix(SMatrixFunction matrix);
    // What is connected now.
    CDeviceUnderTest Device() const;

    // The level dependence of the device connected now (see
    // CDeviceUnderTest::SetLevelDependence): a standard or device connected
    // later through SetDevice does not inherit it.
    using LevelDependence = sim::LevelDependence;
    void SetLevelDependence(LevelDependence dependence);

    // sourcePort 1..PortCount(); any other value means no source (all zero
    // apart from noise).
    ReceiverWaves Measure(double f, int sourcePort);
    // The same with the source's incident wave `amplitude` (linear, 1 at
    // 0 dBm) and the noise's sigma times `noiseScale` (the receivers' noise
    // does not follow the source power; it follows the IF bandwidth).
    ReceiverWaves Measure(double f, int sourcePort, double amplitude, double noiseScale);
    // Measure in two steps: the waves without noise (a function of the
    // frequency, the source, the amplitude and the model's state, which
    // `generation` receives: see Generation()), then the noise added to
    // them. The two together give exactly Measure's waves, and the noise
    // draws come in the same order.
    ReceiverWaves MeasureNoiseless(double f, int sourcePort, double amplitude, uint64_t& generation) const;
    void AddNoise(ReceiverWaves& waves, double noiseScale);
    // True where AddNoise leaves the waves as they are.
    bool Noiseless(double noiseScale) const
    {
        return !(m_noiseSigma.load(std::memory_order_relaxed) * noiseScale > 0.0);
    }
    // Changes whenever anything that the noiseless waves depend on changes
    // (ports, boxes, leakage, what is connected); the noise does not count.
    uint64_t Generation() const { return m_generation.load(std::memory_order_acquire); }

    // A constructed model is ideal: perfect boxes, no leakage, no noise,
    // every port loaded. This gives it mild error boxes that differ per
    // port, small isolation, a band-pass between ports 1 and 2 and a line
    // between ports 3 and 4 (what the stand-alone simulator serves).
    void SetDemonstrationSetup();
    // The two halves of it: the error boxes with isolation, and the device.
    void SetDefaultErrorBoxes();
    void SetDemonstrationDevice();
    // Perfect boxes and no leakage (the device stays).
    void SetIdealErrorBoxes();
    // The boxes keep their tracking and delays only: no directivity, match,
    // switch terms or leakage (what a response calibration corrects).
    void KeepTrackingOnly();

  private:
    ReceiverWaves MeasureExact(double f, int sourcePort, double levelDbm = 0.0) const;
    // Callers hold m_mutex.
    ReceiverWaves NoiselessLocked(double f, int sourcePort, double amplitude) const;
    void AddNoiseLocked(ReceiverWaves& waves, double noiseScale);
    void Changed() { m_generation.fetch_add(1, std::memory_order_acq_rel); }

    mutable std::mutex m_mutex;
    int m_portCount;
    std::array<ErrorBoxTerms, kMaxPorts> m_boxes{};
    std::array<std::array<Complex, kMaxPorts>, kMaxPorts> m_isolation{};
    CDeviceUnderTest m_device;
    // Written under m_mutex; read without it where noise is off.
    std::atomic<double> m_noiseSigma{0.0};
    std::mt19937_64 m_noise;
    std::atomic<uint64_t> m_generation{0};
};

// Solves A x = y for an n x n complex system (partial pivoting). Returns
// false for a singular matrix.
bool SolveLinear(int n, std::array<std::array<Complex, kMaxPorts>, kMaxPorts> a,
                 std::array<Complex, kMaxPorts> y, std::array<Complex, kMaxPorts>& x);

} // namespace sim
