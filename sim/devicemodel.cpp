/*
 * Computes the receiver waves of a simulated network analyser from a connected device, per-port
 * error boxes, leakage and noise. Setters take the mutex, raise the generation and change the
 * state; SetNoise leaves the generation alone because the noiseless waves do not depend on it. A
 * measurement evaluates the device's S-matrix, solves for the waves leaving its ports, maps them
 * through the boxes, scales by the source amplitude and adds noise last. MeasureExact and the
 * functions ending in Locked expect the mutex to be held already.
 */
#include "sim/devicemodel.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace sim
{

namespace
{

constexpr double kZ0 = 50.0;

Complex Rotation(double f, double delay)
{
    return std::polar(1.0, -2.0 * std::numbers::pi * f * delay);
}

bool ValidPort(int port)
{
    return port >= 1 && port <= kMaxPorts;
}

} // namespace

// Returns a copy whose delay is already folded into both tracking terms. The delay is zeroed so
// that a second At() on the result cannot rotate them again.
ErrorBoxTerms ErrorBoxTerms::At(double f) const
{
    ErrorBoxTerms t = *this;
    const Complex r = Rotation(f, trackingDelay);
    t.forwardTracking *= r;
    t.reverseTracking *= r;
    t.trackingDelay = 0.0;
    return t;
}

Complex ErrorBoxTerms::LoadMatch() const
{
    return sourceMatch + ReflectionTracking() * switchTerm / (1.0 - directivity * switchTerm);
}

// The result holds for the tracking terms as they stand. With a trackingDelay, At(f) turns their
// product by twice the delay's phase, so the load match then varies with frequency.
void ErrorBoxTerms::SetLoadMatch(Complex loadMatch)
{
    // Inverse of LoadMatch(): d = G t / (1 - e00 G)  =>  G = d / (t + e00 d).
    const Complex d = loadMatch - sourceMatch;
    switchTerm = d / (ReflectionTracking() + directivity * d);
}

namespace standards
{

OnePortFunction Open()
{
    return [](double) { return Complex(1.0, 0.0); };
}

OnePortFunction Short()
{
    return [](double) { return Complex(-1.0, 0.0); };
}

OnePortFunction Load()
{
    return [](double) { return Complex(0.0, 0.0); };
}

OnePortFunction Reflect(Complex gamma)
{
    return [gamma](double) { return gamma; };
}

TwoPortFunction Thru()
{
    return [](double) { return TwoPortS{0.0, 1.0, 1.0, 0.0}; };
}

TwoPortFunction Line(double delay, double lossDb)
{
    const double magnitude = std::pow(10.0, -lossDb / 20.0);
    return [delay, magnitude](double f)
    {
        const Complex t = magnitude * Rotation(f, delay);
        return TwoPortS{0.0, t, t, 0.0};
    };
}

TwoPortFunction Filter(double centre, double bandwidth)
{
    // Series L-C between the ports: loaded Q = centre / bandwidth.
    const double inductance = 2.0 * kZ0 / (2.0 * std::numbers::pi * bandwidth);
    const double w0 = 2.0 * std::numbers::pi * centre;
    // For 1 GHz and 100 MHz, L is about 159 nH and C about 0.159 pF. The 0.5 ohm resistance leaves
    // |S21| = 100 / 100.5 = 0.995 at the centre.
    const double capacitance = 1.0 / (w0 * w0 * inductance);
    const double resistance = 0.5;
    return [=](double f)
    {
        // The floor of 1 Hz keeps the capacitor's 1 / (w C) finite at f = 0.
        const double w = 2.0 * std::numbers::pi * std::max(f, 1.0);
        const Complex z(resistance, w * inductance - 1.0 / (w * capacitance));
        const Complex s11 = z / (z + 2.0 * kZ0);
        const Complex s21 = 2.0 * kZ0 / (z + 2.0 * kZ0);
        return TwoPortS{s11, s21, s21, s11};
    };
}

} // namespace standards

void CDeviceUnderTest::Clear()
{
    m_ports = {};
    m_matrix = nullptr;
    m_level = nullptr;
}

void CDeviceUnderTest::SetLevelDependence(LevelDependence dependence)
{
    m_level = std::move(dependence);
}

SMatrix CDeviceUnderTest::Evaluate(double f, double levelDbm) const
{
    const SMatrix small = Evaluate(f);
    return m_level ? m_level(f, levelDbm, small) : small;
}

void CDeviceUnderTest::SetOnePort(int port, OnePortFunction standard)
{
    if (!ValidPort(port))
        return;
    // A two-port block on this port is broken up: its other port is loaded.
    Connection& c = m_ports[port - 1];
    if (c.port2 != 0)
        m_ports[(c.port1 == port ? c.port2 : c.port1) - 1] = {};
    c = {};
    c.port1 = port;
    c.onePort = std::move(standard);
    // A full matrix would hide the piece just connected, since Evaluate() checks it first.
    m_matrix = nullptr;
}

// Both ports' entries get a copy of the same connection, so a later change at either end can find
// the other. Existing blocks on the two ports are broken up first: with 1-2 and 3-4 connected,
// joining 2 and 3 leaves 1 and 4 loaded. Invalid or equal ports change nothing.
void CDeviceUnderTest::SetTwoPort(int port1, int port2, TwoPortFunction block)
{
    if (!ValidPort(port1) || !ValidPort(port2) || port1 == port2)
        return;
    for (int port : {port1, port2})
    {
        Connection& c = m_ports[port - 1];
        if (c.port2 != 0)
            m_ports[(c.port1 == port ? c.port2 : c.port1) - 1] = {};
    }
    Connection c;
    c.port1 = port1;
    c.port2 = port2;
    c.twoPort = std::move(block);
    m_ports[port1 - 1] = c;
    m_ports[port2 - 1] = c;
    m_matrix = nullptr;
}

void CDeviceUnderTest::SetMatrix(SMatrixFunction matrix)
{
    m_matrix = std::move(matrix);
}

SMatrix CDeviceUnderTest::Evaluate(double f) const
{
    if (m_matrix)
        return m_matrix(f);
    SMatrix s{};
    for (int i = 0; i < kMaxPorts; ++i)
    {
        const Connection& c = m_ports[i];
        // An untouched or cleared entry also has port2 == 0; without a function its reflection
        // stays zero, which is a perfect load.
        if (c.port2 == 0)
        {
            if (c.onePort)
                s[i][i] = c.onePort(f);
        }
        else if (c.port1 == i + 1 && c.twoPort)
        {
            // Only port1's entry acts, so a block stored at both ports is evaluated once. Columns
            // are the driven ports, hence s21 at [q][p].
            const TwoPortS t = c.twoPort(f);
            const int p = c.port1 - 1;
            const int q = c.port2 - 1;
            s[p][p] = t.s11;
            s[q][p] = t.s21;
            s[p][q] = t.s12;
            s[q][q] = t.s22;
        }
    }
    return s;
}

// Gaussian elimination followed by back substitution. The matrix and right-hand side are taken by
// value and serve as scratch space; x is written only once elimination has succeeded. Only an
// exactly zero pivot counts as singular, so a nearly singular system still returns true.
bool SolveLinear(int n, std::array<std::array<Complex, kMaxPorts>, kMaxPorts> a,
                 std::array<Complex, kMaxPorts> y, std::array<Complex, kMaxPorts>& x)
{
    for (int col = 0; col < n; ++col)
    {
        int pivot = col;
        for (int r = col + 1; r < n; ++r)
            if (std::abs(a[r][col]) > std::abs(a[pivot][col]))
                pivot = r;
        if (std::abs(a[pivot][col]) == 0.0)
            return false;
        std::swap(a[pivot], a[col]);
        std::swap(y[pivot], y[col]);
        for (int r = col + 1; r < n; ++r)
        {
            const Complex factor = a[r][col] / a[col][col];
            for (int k = col; k < n; ++k)
                a[r][k] -= factor * a[col][k];
            y[r] -= factor * y[col];
        }
    }
    for (int r = n - 1; r >= 0; --r)
    {
        Complex sum = y[r];
        for (int k = r + 1; k < n; ++k)
            sum -= a[r][k] * x[k];
        x[r] = sum / a[r][r];
    }
    return true;
}

CDeviceModel::CDeviceModel(int portCount) : m_portCount(std::clamp(portCount, 1, kMaxPorts)) {}

int CDeviceModel::PortCount() const
{
    std::lock_guard lock(m_mutex);
    return m_portCount;
}

void CDeviceModel::SetPortCount(int portCount)
{
    std::lock_guard lock(m_mutex);
    // Raised before the write, so waves cached under the old number count as outdated no later
    // than the new state appears. MeasureNoiseless reads the number under the same mutex.
    Changed();
    m_portCount = std::clamp(portCount, 1, kMaxPorts);
}

void CDeviceModel::SetErrorBox(int port, const ErrorBoxTerms& terms)
{
    if (!ValidPort(port))
        return;
    std::lock_guard lock(m_mutex);
    Changed();
    m_boxes[port - 1] = terms;
}

ErrorBoxTerms CDeviceModel::ErrorBox(int port) const
{
    std::lock_guard lock(m_mutex);
    return ValidPort(port) ? m_boxes[port - 1] : ErrorBoxTerms{};
}

// Equal ports are ignored, so the diagonal stays zero and the driven port gets no leakage term.
void CDeviceModel::SetIsolation(int receivePort, int sourcePort, Complex leakage)
{
    if (!ValidPort(receivePort) || !ValidPort(sourcePort) || receivePort == sourcePort)
        return;
    std::lock_guard lock(m_mutex);
    Changed();
    m_isolation[receivePort - 1][sourcePort - 1] = leakage;
}

Complex CDeviceModel::Isolation(int receivePort, int sourcePort) const
{
    if (!ValidPort(receivePort) || !ValidPort(sourcePort))
        return {};
    std::lock_guard lock(m_mutex);
    return m_isolation[receivePort - 1][sourcePort - 1];
}

void CDeviceModel::SetNoise(double sigma, uint64_t seed)
{
    std::lock_guard lock(m_mutex);
    m_noiseSigma.store(sigma, std::memory_order_relaxed);
    m_noise.seed(seed);
}

void CDeviceModel::SetDevice(const CDeviceUnderTest& device)
{
    std::lock_guard lock(m_mutex);
    Changed();
    m_device = device;
}

// With source match and switch term both zero, LoadMatch() is zero too, so the device sees matched
// ports and nothing is reflected back into it.
void CDeviceModel::KeepTrackingOnly()
{
    std::lock_guard lock(m_mutex);
    Changed();
    for (ErrorBoxTerms& e : m_boxes)
        e.directivity = e.sourceMatch = e.switchTerm = 0.0;
    for (auto& row : m_isolation)
        row.fill(0.0);
}

CDeviceUnderTest CDeviceModel::Device() const
{
    std::lock_guard lock(m_mutex);
    return m_device;
}

void CDeviceModel::SetOnePort(int port, OnePortFunction standard)
{
    std::lock_guard lock(m_mutex);
    Changed();
    m_device.SetOnePort(port, std::move(standard));
}

void CDeviceModel::SetTwoPort(int port1, int port2, TwoPortFunction block)
{
    std::lock_guard lock(m_mutex);
    Changed();
    m_device.SetTwoPort(port1, port2, std::move(block));
}

void CDeviceModel::SetMatrix(SMatrixFunction matrix)
{
    std::lock_guard lock(m_mutex);
    Changed();
    m_device.SetMatrix(std::move(matrix));
}

void CDeviceModel::SetLevelDependence(LevelDependence dependence)
{
    std::lock_guard lock(m_mutex);
    Changed();
    m_device.SetLevelDependence(std::move(dependence));
}

// Gives the waves for a unit source wave, with the device evaluated at levelDbm. The boxes are
// taken to frequency f first, because the load match depends on the rotated tracking. A source
// port outside 1..m_portCount or a singular system gives all-zero waves.
ReceiverWaves CDeviceModel::MeasureExact(double f, int sourcePort, double levelDbm) const
{
    ReceiverWaves w;
    const int n = m_portCount;
    if (sourcePort < 1 || sourcePort > n)
        return w;
    const int s = sourcePort - 1;
    std::array<ErrorBoxTerms, kMaxPorts> box{};
    for (int i = 0; i < n; ++i)
        box[i] = m_boxes[i].At(f);
    const SMatrix dut = m_device.Evaluate(f, levelDbm);

    // a' = c + D b' with c the source's forward wave and D the match each
    // device port sees; b' = S a'  =>  (I - S D) b' = S c.
    std::array<Complex, kMaxPorts> match{};
    // The driven port looks back into its box's source match alone; the others also see the
    // receiver termination through the box.
    for (int i = 0; i < n; ++i)
        match[i] = i == s ? box[i].sourceMatch : box[i].LoadMatch();
    std::array<std::array<Complex, kMaxPorts>, kMaxPorts> system{};
    std::array<Complex, kMaxPorts> rhs{};
    for (int i = 0; i < n; ++i)
    {
        for (int j = 0; j < n; ++j)
            system[i][j] = (i == j ? 1.0 : 0.0) - dut[i][j] * match[j];
        rhs[i] = dut[i][s] * box[s].forwardTracking;
    }
    std::array<Complex, kMaxPorts> leaving{};
    if (!SolveLinear(n, system, rhs, leaving))
        return w;

    for (int i = 0; i < n; ++i)
    {
        const ErrorBoxTerms& e = box[i];
        if (i == s)
        {
            w.a[i] = 1.0;
            w.b[i] = e.directivity + e.reverseTracking * leaving[i];
        }
        else
        {
            // b = e00 G b + e01 b'  =>  b = e01 b' / (1 - e00 G).
            w.b[i] = e.reverseTracking * leaving[i] / (1.0 - e.directivity * e.switchTerm);
            // The leakage is added after a is derived from b, so it appears in the test receiver
            // only and is not reflected by the switch term.
            w.a[i] = e.switchTerm * w.b[i];
            w.b[i] += m_isolation[i][s];
        }
    }
    return w;
}

ReceiverWaves CDeviceModel::Measure(double f, int sourcePort)
{
    return Measure(f, sourcePort, 1.0, 1.0);
}

ReceiverWaves CDeviceModel::Measure(double f, int sourcePort, double amplitude, double noiseScale)
{
    std::lock_guard lock(m_mutex);
    ReceiverWaves w = NoiselessLocked(f, sourcePort, amplitude);
    AddNoiseLocked(w, noiseScale);
    return w;
}

ReceiverWaves CDeviceModel::MeasureNoiseless(double f, int sourcePort, double amplitude,
                                             uint64_t& generation) const
{
    std::lock_guard lock(m_mutex);
    generation = Generation();
    return NoiselessLocked(f, sourcePort, amplitude);
}

void CDeviceModel::AddNoise(ReceiverWaves& waves, double noiseScale)
{
    // Without noise the waves stay as they are: no draw, no lock.
    if (Noiseless(noiseScale))
        return;
    std::lock_guard lock(m_mutex);
    AddNoiseLocked(waves, noiseScale);
}

ReceiverWaves CDeviceModel::NoiselessLocked(double f, int sourcePort, double amplitude) const
{
    // Amplitude 1 is 0 dBm and 0.1 is -20 dBm. Zero or negative amplitudes have no logarithm and
    // use -400 dBm. The level only selects the device's matrix; the waves themselves are scaled
    // below.
    ReceiverWaves w = MeasureExact(f, sourcePort, amplitude > 0.0 ? 20.0 * std::log10(amplitude) : -400.0);
    if (amplitude != 1.0)
        for (int i = 0; i < m_portCount; ++i)
        {
            w.a[i] *= amplitude;
            w.b[i] *= amplitude;
        }
    return w;
}

void CDeviceModel::AddNoiseLocked(ReceiverWaves& w, double noiseScale)
{
    const double sigma = m_noiseSigma.load(std::memory_order_relaxed) * noiseScale;
    if (sigma > 0.0)
    {
        // A new distribution per call carries no spare value over from an earlier one, so the
        // generator alone holds the noise state.
        std::normal_distribution<double> gauss(0.0, sigma);
        for (int i = 0; i < m_portCount; ++i)
        {
            w.a[i] += Complex(gauss(m_noise), gauss(m_noise));
            w.b[i] += Complex(gauss(m_noise), gauss(m_noise));
        }
    }
}

// The two halves lock separately, because the mutex is not recursive, so a measurement in between
// can see the new boxes with the old device.
void CDeviceModel::SetDemonstrationSetup()
{
    SetDefaultErrorBoxes();
    SetDemonstrationDevice();
}

void CDeviceModel::SetIdealErrorBoxes()
{
    std::lock_guard lock(m_mutex);
    Changed();
    m_boxes = {};
    m_isolation = {};
}

void CDeviceModel::SetDemonstrationDevice()
{
    SetTwoPort(1, 2, standards::Filter(1.0e9, 100.0e6));
    SetTwoPort(3, 4, standards::Line(1.0e-9, 0.5));
}

// The terms vary with the port number: directivity has magnitude 0.025 at port 1 and 0.04 at port
// 4, and each port adds 0.5 ns of delay. SetIsolation drops the call where other equals port.
void CDeviceModel::SetDefaultErrorBoxes()
{
    for (int port = 1; port <= kMaxPorts; ++port)
    {
        const double k = port;
        ErrorBoxTerms e;
        e.directivity = std::polar(0.02 + 0.005 * k, 0.3 * k);
        e.sourceMatch = std::polar(0.05 + 0.01 * k, -0.5 * k);
        e.forwardTracking = std::polar(0.92 - 0.02 * k, 0.1 * k);
        e.reverseTracking = std::polar(0.95 - 0.01 * k, -0.2 * k);
        e.switchTerm = std::polar(0.04 + 0.01 * k, 0.7 * k);
        e.trackingDelay = 0.5e-9 * k;
        SetErrorBox(port, e);
        for (int other = 1; other <= kMaxPorts; ++other)
            SetIsolation(port, other, std::polar(1e-4, 0.1 * (port + other)));
    }
}

} // namespace sim
