/*
 * Writes a channel's S-parameters as mixed-mode files, where port pairs are expressed as
 * differential and common modes. The balanced topology and a selection determine a list of
 * parameter names; these names head the columns and also pick the values. For each stimulus point
 * the single-ended matrix is read from the channel, an IMixedModeSource turns it into one mixed
 * matrix, and BalancedParameter looks up each name in it. MixedModeOrder is the agreement that
 * holds this together: sources must deliver rows and columns in its order, or names would be
 * paired with the wrong values. CPlainMixedMode does the arithmetic itself, while
 * CFixtureMixedModeSource forwards to the fixture simulator and reorders where its layout differs.
 */
#include "formats/touchstone_mixed.h"

#include <algorithm>
#include <cmath>

#include "core/crcfile.h"
#include "fixture/fixturesimulator.h"
#include "formats/exporttext.h"
#include "model/channel.h"

namespace
{
using Complex = std::complex<double>;

const char* Suffix(SnpFormat format)
{
    return format == SnpFormat::MagnitudeAngle ? "Mag/Ang"
           : format == SnpFormat::DbAngle      ? "dB/Ang"
                                               : "Re/Im";
}

// The token must describe the pairs ConvertSnpValue gives for the same format, since the data
// lines themselves do not show which form they hold.
std::string OptionLine(SnpFormat format)
{
    return format == SnpFormat::MagnitudeAngle ? "# Hz S MA R 50\r\n"
           : format == SnpFormat::DbAngle      ? "# Hz S DB R 50\r\n"
                                               : "# Hz S RI R 50\r\n";
}

// The logical ports (mode and number) of the 3- and 4-port files.
struct LogicalPorts
{
    // The two arrays run in parallel, and only the first n entries are filled. The modes are plain
    // characters without a terminating zero, so they must not be used as a C string.
    char modes[4];
    int numbers[4];
    int n = 0;
};

// Finds which logical ports span the matrix of a 3- or 4-port file. False means the topology has
// no set of that size: a single balanced pair has just two modes, and one single-ended port plus
// one pair has three, so the latter has a 3-port set but no 4-port one.
bool LogicalPortsFor(int ports, int topology, int selection, LogicalPorts& out)
{
    auto set = [&](const char* modes, std::initializer_list<int> numbers)
    {
        // The count comes from the number list, so the mode text must have at least as many
        // characters.
        out.n = int(numbers.size());
        std::copy(modes, modes + out.n, out.modes);
        std::copy(numbers.begin(), numbers.end(), out.numbers);
        return true;
    };
    if (ports == 3)
    {
        switch (topology)
        {
        case kTopologySeBal:
            // This topology has exactly three modes, so the selection makes no difference.
            return set("scd", {1, 2, 2});
        case kTopologySeSeBal:
            // Four modes exist, s1, s2, c3 and d3, and each selection leaves out one of them:
            // selection 0 drops d3, selection 2 drops s2. Selections other than 0 to 2 take the
            // default set.
            switch (selection)
            {
            case 0:
                return set("ssc", {1, 2, 3});
            case 1:
                return set("ssd", {1, 2, 3});
            case 2:
                return set("scd", {1, 3, 3});
            default:
                return set("scd", {2, 3, 3});
            }
        case kTopologyBalBal:
            // Here the modes are c1, d1, c2 and d2, again with one left out: selection 1 drops c2
            // and keeps c1, d1 and d2.
            switch (selection)
            {
            case 0:
                return set("cdc", {1, 1, 2});
            case 1:
                return set("cdd", {1, 1, 2});
            case 2:
                return set("ccd", {1, 2, 2});
            default:
                return set("dcd", {1, 2, 2});
            }
        default:
            return false;
        }
    }
    // A 4-port file takes all four modes, so the selection is not looked at.
    if (ports == 4)
    {
        if (topology == kTopologySeSeBal)
            return set("sscd", {1, 2, 3, 3});
        if (topology == kTopologyBalBal)
            return set("cdcd", {1, 1, 2, 2});
    }
    return false;
}

// The 1-port name table, selections 0..3 (the last column is open-ended).
const char* OnePortName(int topology, int selection)
{
    static const char* const kBal[4] = {"Scc11", "Sdd11", "Sdd11", "Sdd11"};
    static const char* const kSeBal[4] = {"Sss11", "Scc22", "Sdd22", "Sdd22"};
    static const char* const kSeSeBal[4] = {"Sss11", "Sss22", "Scc33", "Sdd33"};
    static const char* const kBalBal[4] = {"Scc11", "Sdd11", "Scc22", "Sdd22"};
    // Out-of-range selections go to the nearest end, for example -1 to 0 and 7 to 3, which keeps
    // the index inside the four-entry tables.
    const int s = std::clamp(selection, 0, 3);
    switch (topology)
    {
    case kTopologyBal:
        return kBal[s];
    case kTopologySeBal:
        return kSeBal[s];
    case kTopologySeSeBal:
        return kSeSeBal[s];
    case kTopologyBalBal:
        return kBalBal[s];
    default:
        return "";
    }
}

// The 2-port name table (A, B, C, D in column order).
std::vector<std::string> TwoPortNames(int topology, int selection)
{
    using Row = std::vector<std::string>;
    // Only the lower end is limited here, because the tables differ in length; each case limits
    // the upper end to its own last row.
    const int s = std::max(selection, 0);
    switch (topology)
    {
    case kTopologyBal:
        return {"Sdd11", "Sdc11", "Scd11", "Scc11"};
    case kTopologySeBal:
    {
        // Each row is a 2 x 2 matrix listed column by column, the order of a 2-port data line. In
        // the first row Scs21, the common response of port 2 to port 1, comes before Ssc12.
        static const Row kRows[3] = {{"Sss11", "Scs21", "Ssc12", "Scc22"},
                                     {"Sss11", "Sds21", "Ssd12", "Sdd22"},
                                     {"Scc22", "Sdc22", "Scd22", "Sdd22"}};
        // Three rows exist, so selections 3 to 5 also take the last one.
        return kRows[std::min(s, 2)];
    }
    case kTopologySeSeBal:
    {
        static const Row kRows[6] = {
            {"Sss11", "Sss21", "Sss12", "Sss22"}, {"Sss11", "Scs31", "Ssc13", "Scc33"},
            {"Sss11", "Sds31", "Ssd13", "Sdd33"}, {"Sss22", "Scs32", "Ssc23", "Scc33"},
            {"Sss22", "Sds32", "Ssd23", "Sdd33"}, {"Scc33", "Sdc33", "Scd33", "Sdd33"}};
        return kRows[std::min(s, 5)];
    }
    case kTopologyBalBal:
    {
        static const Row kRows[6] = {
            {"Scc11", "Sdc11", "Scd11", "Sdd11"}, {"Scc11", "Scc21", "Scc12", "Scc22"},
            {"Scc11", "Sdc21", "Scd12", "Sdd22"}, {"Sdd11", "Scd21", "Sdc12", "Scc22"},
            {"Sdd11", "Sdd21", "Sdd12", "Sdd22"}, {"Scc22", "Sdc22", "Scd22", "Sdd22"}};
        // Bal-Bal lists selections 0..5 only; a higher one has no row of
        // its own and takes the last.
        return kRows[std::min(s, 5)];
    }
    default:
        // Four entries are returned even here because the 2-port writer reads n[0] to n[3] without
        // checking the size.
        return {"", "", "", ""};
    }
}

// Limits the loop to 0 up to kPoints, so a negative count yields no data lines.
int PointCount(const SnpContext& ctx)
{
    return std::clamp(ctx.channel->GetPoints(), 0, CChannel::kPoints);
}

// The values of every name at every point, converted and handed to `line`,
// whose text goes to the file.
template <typename Line>
void ForEachPoint(CCrcFile& file, const SnpContext& ctx, IMixedModeSource& source,
                  const std::vector<std::string>& names, Line line)
{
    ExportLines lines(file);
    CChannel& ch = *ctx.channel;
    // Topology, port map and port list are fetched once before the loop, so all points of a file
    // are converted with the same arrangement.
    const int topology = source.GetBalancedTopology();
    TopologyPort map[3];
    source.GetBalancedPortMap(map);
    int ports[4] = {1, 2, 0, 0};
    int count = 2;
    source.BalancedPortList(ports, count);
    const double* stimulus = ch.GetStimulusArray();
    const int points = PointCount(ctx);
    // One buffer serves all points and is overwritten at each of them; the line function must turn
    // it into text before it returns.
    std::vector<std::pair<double, double>> values(names.size());
    for (int p = 0; p < points; ++p)
    {
        SParamMatrix4 mixed;
        // The matrix is converted once per point, and all names are then read from that result, so
        // a 16-name file does not repeat the conversion 16 times.
        ComputeMixedModeMatrix(ch, source, p, stimulus[p], ports, topology, mixed);
        for (size_t k = 0; k < names.size(); ++k)
            values[k] = ConvertSnpValue(ctx.format, source.BalancedParameter(names[k], topology, map, mixed));
        lines.Add(line(stimulus[p], values));
    }
}

// Formats n pairs starting at index first, each number preceded by a blank. There is no bounds
// check: v must hold at least first + n pairs. Row 2 of a 3-port block, for instance, is first = 6
// and n = 3.
std::string Values(const std::vector<std::pair<double, double>>& v, size_t first, size_t n)
{
    std::string text;
    for (size_t k = first; k < first + n; ++k)
        text += ExportText(" %16.8E %16.8E", v[k].first, v[k].second);
    return text;
}
} // namespace

// ---------------------------------------------------------------- the seam

std::vector<MixedModePort> MixedModeOrder(int topology)
{
    // The position in the list is the row and column index in the mixed matrix. In the
    // balanced-balanced case c1 has index 1 and d2 index 2. Changing an order here also requires
    // changing the fixture source, which maps to these positions by hand.
    switch (topology)
    {
    case kTopologySeBal:
        return {{'s', 1}, {'d', 2}, {'c', 2}};
    case kTopologyBalBal:
        return {{'d', 1}, {'c', 1}, {'d', 2}, {'c', 2}};
    case kTopologySeSeBal:
        return {{'s', 1}, {'s', 2}, {'d', 3}, {'c', 3}};
    case kTopologyBal:
        return {{'d', 1}, {'c', 1}};
    default:
        return {};
    }
}

void DefaultBalancedPortMap(int topology, TopologyPort out[3])
{
    // Entries the topology does not use are reset first, so no values of an earlier map survive in
    // the caller's array.
    for (int i = 0; i < 3; ++i)
        out[i] = TopologyPort{};
    switch (topology)
    {
    case kTopologySeBal:
        // The fields are kind, first port and second port. Kind 1 is a single-ended port, whose
        // second port is unused; kind 2 is a balanced pair. The result is port 1 alone and ports 2
        // and 3 as a pair.
        out[0] = {1, 1, 0};
        out[1] = {2, 2, 3};
        break;
    case kTopologyBalBal:
        out[0] = {2, 1, 2};
        out[1] = {2, 3, 4};
        break;
    case kTopologySeSeBal:
        out[0] = {1, 1, 0};
        out[1] = {1, 2, 0};
        out[2] = {2, 3, 4};
        break;
    default:
        out[0] = {2, 1, 2};
        break;
    }
}

// Looks up a value by its name through the positions of MixedModeOrder. The port map is not needed
// here because the matrix is already in logical order. A name that is malformed or does not occur
// in the topology gives zero.
std::complex<double> IMixedModeSource::BalancedParameter(const std::string& name, int topology,
                                                         const TopologyPort[3],
                                                         const SParamMatrix4& mixed) const
{
    if (name.size() != 5 || name[0] != 'S')
        return {};
    const std::vector<MixedModePort> order = MixedModeOrder(topology);
    auto index = [&](char mode, char digit)
    {
        for (size_t k = 0; k < order.size(); ++k)
            if (order[k].mode == mode && order[k].number == digit - '0')
                return int(k);
        return -1;
    };
    // The first mode letter belongs to the first digit and the second letter to the second digit.
    // Sdc21 therefore means row d2 and column c1; with two balanced pairs these are positions 2
    // and 1, so the value is s[2 * 4 + 1] = s[9].
    const int r = index(name[1], name[3]);
    const int c = index(name[2], name[4]);
    if (r < 0 || c < 0)
        return {};
    // The Bal stage fills the first four values row by row as a 2 x 2; the
    // others fill rows and columns from 0 of the 4 x 4.
    const int n = topology == kTopologyBal ? 2 : 4;
    return mixed.s[size_t(r * n + c)];
}

// Collects the physical ports the topology uses, in ascending order. With port 4 alone and the
// pair 1 and 3, the list becomes 1, 3, 4 and count 3. Callers must preset both ports and count,
// since both stay as they are when the map is rejected.
void IMixedModeSource::BalancedPortList(int ports[4], int& count) const
{
    TopologyPort map[3];
    GetBalancedPortMap(map);
    const int topology = GetBalancedTopology();
    const int logical = topology == kTopologySeBal || topology == kTopologyBalBal ? 2
                        : topology == kTopologySeSeBal                            ? 3
                                                                                  : 1;
    std::vector<int> list;
    for (int i = 0; i < logical; ++i)
    {
        list.push_back(map[i].portA);
        // Only a balanced pair has a second physical port; the portB of a single-ended entry must
        // not enter the list.
        if (map[i].kind == 2)
            list.push_back(map[i].portB);
    }
    // Sorting also prepares the check that follows: adjacent_find detects duplicates only when
    // they are neighbours, and front and back are then the smallest and largest port.
    std::sort(list.begin(), list.end());
    // A map that does not name distinct ports 1..4 keeps the callers' preset.
    if (std::adjacent_find(list.begin(), list.end()) != list.end() || list.front() < 1 || list.back() > 4)
        return;
    count = int(list.size());
    std::copy(list.begin(), list.end(), ports);
}

CPlainMixedMode::CPlainMixedMode(int topology) : m_topology(topology)
{
    DefaultBalancedPortMap(topology, m_map);
}

CPlainMixedMode::CPlainMixedMode(int topology, const TopologyPort portMap[3]) : m_topology(topology)
{
    // Reads three entries whatever the topology, so the caller's array must have that length.
    std::copy(portMap, portMap + 3, m_map);
}

void CPlainMixedMode::GetBalancedPortMap(TopologyPort out[3]) const
{
    std::copy(m_map, m_map + 3, out);
}

// Computes M * S * M transposed, where se is the n x n single-ended matrix row by row and ports[k]
// names the physical port of its row k. The result is written row by row with as many rows as the
// topology has modes, so out must have room for that square. M is real, and its factor 1/sqrt 2
// keeps the power of a pair unchanged.
void CPlainMixedMode::Convert(const Complex* se, int n, const int* ports, Complex* out) const
{
    // Row vectors of M over the n single-ended rows: s -> e_a, d -> (e_a -
    // e_b)/sqrt 2, c -> (e_a + e_b)/sqrt 2, in the stages' order.
    const std::vector<MixedModePort> order = MixedModeOrder(m_topology);
    const double h = 1.0 / std::sqrt(2.0);
    // Translates a physical port to its row in se, because the rows need not start at port 1; -1
    // means that the port is not part of this matrix.
    auto row = [&](int physical)
    {
        for (int k = 0; k < n; ++k)
            if (ports[k] == physical)
                return k;
        return -1;
    };
    std::vector<std::vector<double>> m(order.size(), std::vector<double>(size_t(n), 0.0));
    for (size_t k = 0; k < order.size(); ++k)
    {
        // Logical port numbers start at 1 and the map at 0.
        const TopologyPort& lp = m_map[order[k].number - 1];
        const int a = row(lp.portA);
        if (order[k].mode == 's')
        {
            // A port without a row leaves its weight at zero, so it adds nothing to the sums.
            if (a >= 0)
                m[k][size_t(a)] = 1.0;
            continue;
        }
        const int b = row(lp.portB);
        // Differential and common rows differ only in the sign of the second port.
        const double sign = order[k].mode == 'd' ? -1.0 : 1.0;
        if (a >= 0)
            m[k][size_t(a)] = h;
        if (b >= 0)
            m[k][size_t(b)] = sign * h;
    }
    const size_t mm = order.size();
    for (size_t r = 0; r < mm; ++r)
        for (size_t c = 0; c < mm; ++c)
        {
            Complex sum = 0;
            // Example for one pair with S11 = S22 = 0.2 and S12 = S21 = 0.6: Sdd is 0.5 * (0.2 -
            // 0.6 - 0.6 + 0.2) = -0.4, Scc is 0.5 * 1.6 = 0.8, and the cross terms cancel to 0.
            for (int i = 0; i < n; ++i)
                for (int j = 0; j < n; ++j)
                    sum += m[r][size_t(i)] * se[i * n + j] * m[c][size_t(j)];
            out[r * mm + c] = sum;
        }
}

void CPlainMixedMode::ApplySeBal(int, double, const SParamMatrix3& singleEnded, SParamMatrix3& mixed)
{
    int ports[4] = {1, 2, 3, 0};
    int count = 3;
    // ForEachPoint picks the three matrix rows with the same function, so both sides must keep
    // using it for the rows to belong to the ports named here.
    BalancedPortList(ports, count);
    Convert(singleEnded.s.data(), 3, ports, mixed.s.data());
}

void CPlainMixedMode::ApplyBalBal(int, double, const SParamMatrix4& singleEnded, SParamMatrix4& mixed)
{
    // The caller fills this matrix with all four physical ports in their natural order, so row k
    // is port k + 1; the map comes into play only inside Convert.
    static const int kPorts[4] = {1, 2, 3, 4};
    Convert(singleEnded.s.data(), 4, kPorts, mixed.s.data());
}

void CPlainMixedMode::ApplySeSeBal(int, double, const SParamMatrix4& singleEnded, SParamMatrix4& mixed)
{
    static const int kPorts[4] = {1, 2, 3, 4};
    Convert(singleEnded.s.data(), 4, kPorts, mixed.s.data());
}

void CPlainMixedMode::ApplyBal(int, double, const Complex in[4], Complex out[4])
{
    // in holds S(a,a), S(b,a), S(a,b), S(b,b): the transpose of row order.
    const Complex se[4] = {in[0], in[2], in[1], in[3]};
    const int ports[2] = {m_map[0].portA, m_map[0].portB};
    Convert(se, 2, ports, out);
}

int CFixtureMixedModeSource::GetBalancedTopology() const
{
    return m_fixture.GetBalancedTopology();
}

void CFixtureMixedModeSource::GetBalancedPortMap(TopologyPort out[3]) const
{
    m_fixture.GetBalancedPortMap(out);
}

void CFixtureMixedModeSource::ApplySeBal(int point, double f, const SParamMatrix3& in, SParamMatrix3& out)
{
    m_fixture.ApplySeBal(point, f, in, out);
}

void CFixtureMixedModeSource::ApplyBalBal(int point, double f, const SParamMatrix4& in, SParamMatrix4& out)
{
    // The stages order the modes d1, d2, c1, c2; the writers d1, c1, d2, c2.
    constexpr int kStageIndex[4] = {0, 2, 1, 3};
    // The stage writes into a separate matrix, since reordering within out would overwrite
    // elements that are still to be read.
    SParamMatrix4 staged;
    m_fixture.ApplyBalBal(point, f, in, staged);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            out.at(r, c) = staged.at(kStageIndex[r], kStageIndex[c]);
}

void CFixtureMixedModeSource::ApplySeSeBal(int point, double f, const SParamMatrix4& in, SParamMatrix4& out)
{
    m_fixture.ApplySeSeBal(point, f, in, out);
}

void CFixtureMixedModeSource::ApplyBal(int point, double f, const Complex in[4], Complex out[4])
{
    // The stages take S(a,a), S(b,a), S(a,b), S(b,b) as the writers do, and
    // give the mixed matrix column by column: Sdd, Scd, Sdc, Scc.
    SParam2x2 pair, mixed;
    std::copy(in, in + 4, pair.s.begin());
    m_fixture.ApplyBal(point, f, pair, mixed);
    out[0] = mixed.s[0];
    // The two middle values change places because BalancedParameter reads the four values row by
    // row: Sdd, Sdc, Scd, Scc.
    out[1] = mixed.s[2];
    out[2] = mixed.s[1];
    out[3] = mixed.s[3];
}

// ---------------------------------------------------------------- the writers

void BuildMixedModeNames(std::string names[], const char modes[], const int numbers[], int n)
{
    for (int r = 0; r < n; ++r)
        for (int c = 0; c < n; ++c)
            names[r * n + c] = ExportText("S%c%c%d%d", modes[r], modes[c], numbers[r], numbers[c]);
}

// Collects the single-ended values of one point and passes them to the source's stage for the
// topology. The result goes to the upper left of out, except for a single pair, which fills its
// first four values in sequence; BalancedParameter uses the same distinction. An unknown topology
// leaves out unchanged.
void ComputeMixedModeMatrix(CChannel& channel, IMixedModeSource& source, int point, double stimulus,
                            const int ports[], int topology, SParamMatrix4& out)
{
    auto s = [&](int i, int j) { return channel.GetSParamArray((i - 1) * 4 + (j - 1))[point]; };
    switch (topology)
    {
    case kTopologySeBal:
    {
        SParamMatrix3 se, mixed;
        // The three chosen ports are packed into rows 0 to 2: with ports 1, 3 and 4, se(1,2) is
        // S(3,4).
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                se.at(r, c) = s(ports[r], ports[c]);
        source.ApplySeBal(point, stimulus, se, mixed);
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                out.at(r, c) = mixed.at(r, c);
        break;
    }
    case kTopologyBalBal:
    case kTopologySeSeBal:
    {
        SParamMatrix4 se;
        // Both topologies use all four ports, so the port list is ignored and the matrix stays in
        // physical order.
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c)
                se.at(r, c) = s(r + 1, c + 1);
        if (topology == kTopologyBalBal)
            source.ApplyBalBal(point, stimulus, se, out);
        else
            source.ApplySeSeBal(point, stimulus, se, out);
        break;
    }
    case kTopologyBal:
    {
        const int a = ports[0], b = ports[1];
        // The values are passed column by column, S(b,a) before S(a,b), as the ApplyBal
        // implementations expect.
        const Complex in[4] = {s(a, a), s(b, a), s(a, b), s(b, b)};
        Complex result[4];
        source.ApplyBal(point, stimulus, in, result);
        std::copy(result, result + 4, out.s.begin());
        break;
    }
    default:
        break;
    }
}

// Gives one name for 1 port, four for 2 ports and n * n for 3 or 4. The list is empty when the
// topology has no entry for that size. The order is the order in which the writers print the
// values, column by column for 2 ports and row by row for 3 and 4.
std::vector<std::string> MixedModeNames(int ports, int topology, int selection)
{
    if (ports == 1)
    {
        const std::string name = OnePortName(topology, selection);
        return name.empty() ? std::vector<std::string>{} : std::vector<std::string>{name};
    }
    if (ports == 2)
        return TwoPortNames(topology, selection);
    LogicalPorts lp;
    if (!LogicalPortsFor(ports, topology, selection, lp))
        return {};
    std::vector<std::string> names(size_t(lp.n * lp.n));
    BuildMixedModeNames(names.data(), lp.modes, lp.numbers, lp.n);
    return names;
}

void WriteTouchstoneMixed1Port(CCrcFile& file, const SnpContext& ctx, IMixedModeSource& source, int selection)
{
    WriteSnpHeader(file, ctx);
    std::vector<std::string> names = MixedModeNames(1, source.GetBalancedTopology(), selection);
    if (names.empty())
        names = {""}; // a topology without a name table: its value is 0
    file.WriteText("!Freq " + names[0] + " " + Suffix(ctx.format) + "\r\n");
    file.WriteText(OptionLine(ctx.format));
    // The list has one name, so v has one pair and only v[0] is printed.
    ForEachPoint(file, ctx, source, names,
                 [&](double x, const auto& v)
                 { return ExportText("%.8E %16.8E %16.8E\r\n", x, v[0].first, v[0].second); });
}

void WriteTouchstoneMixed2Port(CCrcFile& file, const SnpContext& ctx, IMixedModeSource& source, int selection)
{
    WriteSnpHeader(file, ctx);
    const std::vector<std::string> n = MixedModeNames(2, source.GetBalancedTopology(), selection);
    const char* header = ctx.format == SnpFormat::MagnitudeAngle
                             ? "!Freq    %s: Mag/Ang\t%s: Mag/Ang\t  %s: Mag/Ang    %s: Mag/Ang\r\n"
                         : ctx.format == SnpFormat::DbAngle
                             ? "!Freq     %s: dB/Ang\t   %s: dB/Ang\t  %s: dB/Ang    %s: dB/Ang\r\n"
                             : "!Freq     %s: Re/Im\t   %s: Re/Im\t  %s: Re/Im    %s: Re/Im\r\n";
    // The titles and the values below come from the same list n, so title k always stands for
    // value pair k.
    file.WriteText(ExportText(header, n[0].c_str(), n[1].c_str(), n[2].c_str(), n[3].c_str()));
    file.WriteText(OptionLine(ctx.format));
    ForEachPoint(file, ctx, source, n,
                 [&](double x, const auto& v) { return ExportText("%15.8E", x) + Values(v, 0, 4) + "\r\n"; });
}

bool WriteTouchstoneMixed3Port(CCrcFile& file, const SnpContext& ctx, IMixedModeSource& source, int selection)
{
    WriteSnpHeader(file, ctx);
    const std::vector<std::string> n = MixedModeNames(3, source.GetBalancedTopology(), selection);
    if (n.empty())
        return false;
    file.WriteText(ExportText("!Freq\t%s:\t\t%s:\t\t%s:\r\n", n[0].c_str(), n[1].c_str(), n[2].c_str()));
    // Names are stored row by row, three to a row: for r = 2 the line shows entries 6, 7 and 8.
    for (size_t r = 1; r < 3; ++r)
        file.WriteText(ExportText("!       %s:\t\t%s:\t\t%s:\r\n", n[3 * r].c_str(), n[3 * r + 1].c_str(),
                                  n[3 * r + 2].c_str()));
    file.WriteText(OptionLine(ctx.format));
    ForEachPoint(file, ctx, source, n,
                 [&](double x, const auto& v)
                 {
                     // The first value follows a tab, not a blank.
                     return ExportText("%15.8E\t", x) + Values(v, 0, 3).substr(1) + "\r\n" + "\t\t\t" +
                            Values(v, 3, 3).substr(1) + "\r\n" + "\t\t\t" + Values(v, 6, 3).substr(1) +
                            "\r\n";
                 });
    return true;
}

bool WriteTouchstoneMixed4Port(CCrcFile& file, const SnpContext& ctx, IMixedModeSource& source)
{
    WriteSnpHeader(file, ctx);
    const std::vector<std::string> n = MixedModeNames(4, source.GetBalancedTopology(), 0);
    if (n.empty())
        return false;
    file.WriteText(ExportText("!Freq\t%s:\t\t%s:\t\t%s:\t\t%s:\r\n", n[0].c_str(), n[1].c_str(), n[2].c_str(),
                              n[3].c_str()));
    // With four names to a row, r = 3 shows entries 12 to 15.
    for (size_t r = 1; r < 4; ++r)
        file.WriteText(ExportText("!       %s:\t\t%s:\t\t%s:\t\t%s:\r\n", n[4 * r].c_str(),
                                  n[4 * r + 1].c_str(), n[4 * r + 2].c_str(), n[4 * r + 3].c_str()));
    file.WriteText(OptionLine(ctx.format));
    ForEachPoint(file, ctx, source, n,
                 [&](double x, const auto& v)
                 {
                     // Only the first row carries the stimulus; the following rows start with two
                     // tabs, so a reader can tell them from a new point.
                     std::string block = ExportText("%15.8E", x) + Values(v, 0, 4) + "\r\n";
                     for (size_t r = 1; r < 4; ++r)
                         block += "\t\t" + Values(v, 4 * r, 4) + "\r\n";
                     return block;
                 });
    return true;
}
