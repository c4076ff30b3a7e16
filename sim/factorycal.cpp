/*
 * Works out single values of the factory calibration on demand, without storing the area. A
 * value's index alone gives its standard or direction, its grid point and its port or pair; the
 * standard's reflection, or a flush thru, is then passed through the model's error terms to give
 * the raw reading. FactoryAreaValueCount and FactoryAreaValue share one layout and must change
 * together.
 */
#include "sim/factorycal.h"

#include "sim/kitstandards.h"

namespace sim
{

namespace
{
constexpr int kPairs[6][2] = {{1, 2}, {1, 3}, {1, 4}, {2, 3}, {2, 4}, {3, 4}};

// What the source port's ratio b/a reads with `gamma` on the port.
Complex ReflectionReading(const ErrorBoxTerms& e, Complex gamma)
{
    return e.directivity + e.ReflectionTracking() * gamma / (1.0 - e.sourceMatch * gamma);
}

// What T(receiver)/R(source) reads with a flush thru between the two ports.
Complex ThruReading(const ErrorBoxTerms& s, const ErrorBoxTerms& r, Complex leakage)
{
    // The thru has no length or loss, so the source port looks straight into the receiver's load
    // match; the denominator holds the echoes between the two.
    const Complex toDevice = s.forwardTracking / (1.0 - s.sourceMatch * r.LoadMatch());
    return r.reverseTracking * toDevice / (1.0 - r.directivity * r.switchTerm) + leakage;
}
} // namespace

FactoryStandards DefaultFactoryStandards()
{
    // Held units of the kit: 1e-15 F, 1e-27 F/Hz, 1e-36 F/Hz^2, 1e-45 F/Hz^3.
    static const double open[4] = {85.5e-15, 152.0e-27, -6.1e-36, 0.04e-45};
    static const double shortL[4] = {0.0, 0.0, 0.0, 0.0};
    constexpr double kLoss = 0.93e9;
    return {standards::KitOpen(open, {17.56e-12, 50.0, kLoss}),
            standards::KitShort(shortL, {17.54e-12, 50.0, kLoss}), standards::KitLoad({0.0, 50.0, 0.0})};
}

uint64_t FactoryAreaValueCount(int ports, uint64_t n)
{
    const uint64_t p = ports > 0 ? uint64_t(ports) : 0;
    const uint64_t pairs = p * (p > 0 ? p - 1 : 0) / 2;
    return n * (3 * p + 2 * pairs);
}

Complex FactoryAreaValue(const CDeviceModel& model, const FactoryStandards& standards,
                         const std::vector<double>& grid, uint64_t v)
{
    const int ports = model.PortCount();
    const uint64_t n = grid.size();
    if (n == 0 || v >= FactoryAreaValueCount(ports, n))
        return {};
    // Reflections come first, port by port. With 2 ports and 10 points, v = 37 is port 2, grid[2],
    // the short.
    if (v < 3 * n * uint64_t(ports))
    {
        const int port = static_cast<int>(v / (3 * n)) + 1;
        const double f = grid[(v / 3) % n];
        const int which = static_cast<int>(v % 3);
        const OnePortFunction& standard = which == 0   ? standards.open
                                          : which == 1 ? standards.shortCircuit
                                                       : standards.load;
        return ReflectionReading(model.ErrorBox(port).At(f), standard(f));
    }
    // In the same case the thrus start at 60: v = 65 leaves w = 5, so pair 1-2, grid[2], reverse,
    // port 2 driving port 1.
    const uint64_t w = v - 3 * n * uint64_t(ports);
    const int q = static_cast<int>(w / (2 * n));
    const double f = grid[(w / 2) % n];
    const bool reverse = w % 2 == 1;
    const int source = reverse ? kPairs[q][1] : kPairs[q][0];
    const int receiver = reverse ? kPairs[q][0] : kPairs[q][1];
    return ThruReading(model.ErrorBox(source).At(f), model.ErrorBox(receiver).At(f),
                       model.Isolation(receiver, source));
}

} // namespace sim
