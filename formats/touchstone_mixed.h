#pragma once

#include <complex>
#include <string>
#include <vector>

#include "fixture/sparammatrix.h"
#include "formats/touchstone.h"

class CFixtureSimulator;
class CChannel;

// What the mixed-mode Touchstone writers need of a channel's fixture
// simulation: its balanced topology and port map, the per-point stages
// that turn the single-ended matrix into the mixed-mode one (mode
// conversion with the differential and common-mode impedance conversion and
// matching of the fixture pages), and the lookup of one named parameter in
// that matrix.
class IMixedModeSource
{
  public:
    virtual ~IMixedModeSource() = default;
    virtual int GetBalancedTopology() const = 0;
    virtual void GetBalancedPortMap(TopologyPort out[3]) const = 0;
    virtual void ApplySeBal(int point, double stimulus, const SParamMatrix3& singleEnded,
                            SParamMatrix3& mixed) = 0;
    virtual void ApplyBalBal(int point, double stimulus, const SParamMatrix4& singleEnded,
                             SParamMatrix4& mixed) = 0;
    virtual void ApplySeSeBal(int point, double stimulus, const SParamMatrix4& singleEnded,
                              SParamMatrix4& mixed) = 0;
    // in: S(a,a), S(b,a), S(a,b), S(b,b); out: Sdd11, Sdc11, Scd11, Scc11.
    virtual void ApplyBal(int point, double stimulus, const std::complex<double> in[4],
                          std::complex<double> out[4]) = 0;
    // The value of a name such as "Sdc21" in a matrix the stages filled;
    // 0 for a name the topology does not know.
    virtual std::complex<double> BalancedParameter(const std::string& name, int topology,
                                                   const TopologyPort portMap[3],
                                                   const SParamMatrix4& mixed) const;
    // The physical ports of the topology, ascending (SE-Bal 3, Bal-Bal 4,
    // SE-SE-Bal 4, otherwise 2).
    virtual void BalancedPortList(int ports[4], int& count) const;
};

// Mixed-mode ports in the order the stages lay out their matrix: every
// logical port in turn, single-ended as "s", balanced as "d" then "c".
struct MixedModePort
{
    char mode;
    int number;
};
std::vector<MixedModePort> MixedModeOrder(int topology);

// The topology's default port map: SE-Bal s1 + (2,3); Bal-Bal (1,2) + (3,4);
// SE-SE-Bal s1 + s2 + (3,4); Bal (1,2).
void DefaultBalancedPortMap(int topology, TopologyPort out[3]);

// Mode conversion alone (no impedance conversion or matching): the stages
// of a fixture simulation with nothing set on its pages.
class CPlainMixedMode : public IMixedModeSource
{
  public:
    explicit CPlainMixedMode(int topology);
    CPlainMixedMode(int topology, const TopologyPort portMap[3]);
    int GetBalancedTopology() const override { return m_topology; }
    void GetBalancedPortMap(TopologyPort out[3]) const override;
    void ApplySeBal(int point, double stimulus, const SParamMatrix3& singleEnded,
                    SParamMatrix3& mixed) override;
    void ApplyBalBal(int point, double stimulus, const SParamMatrix4& singleEnded,
                     SParamMatrix4& mixed) override;
    void ApplySeSeBal(int point, double stimulus, const SParamMatrix4& singleEnded,
                      SParamMatrix4& mixed) override;
    void ApplyBal(int point, double stimulus, const std::complex<double> in[4],
                  std::complex<double> out[4]) override;

  private:
    // Mixed = M S M^T over the n single-ended rows of `ports`.
    void Convert(const std::complex<double>* se, int n, const int* ports, std::complex<double>* out) const;

    int m_topology;
    TopologyPort m_map[3];
};

// A channel's fixture simulation as the writers' source: its topology, port
// map and balanced stages, the same the measurement engine runs.
class CFixtureMixedModeSource : public IMixedModeSource
{
  public:
    explicit CFixtureMixedModeSource(CFixtureSimulator& fixture) : m_fixture(fixture) {}
    int GetBalancedTopology() const override;
    void GetBalancedPortMap(TopologyPort out[3]) const override;
    void ApplySeBal(int point, double stimulus, const SParamMatrix3& singleEnded,
                    SParamMatrix3& mixed) override;
    void ApplyBalBal(int point, double stimulus, const SParamMatrix4& singleEnded,
                     SParamMatrix4& mixed) override;
    void ApplySeSeBal(int point, double stimulus, const SParamMatrix4& singleEnded,
                      SParamMatrix4& mixed) override;
    void ApplyBal(int point, double stimulus, const std::complex<double> in[4],
                  std::complex<double> out[4]) override;

  private:
    CFixtureSimulator& m_fixture;
};

// names[r n + c] = "S%c%c%d%d" (modes[r], modes[c], numbers[r], numbers[c]).
void BuildMixedModeNames(std::string names[], const char modes[], const int numbers[], int n);

// The mixed-mode matrix of one point of the channel's S-parameter store.
void ComputeMixedModeMatrix(CChannel& channel, IMixedModeSource& source, int point, double stimulus,
                            const int ports[], int topology, SParamMatrix4& out);

// The names a mixed-mode file writes, by topology and selection; empty when
// the topology has no file of that size.
std::vector<std::string> MixedModeNames(int ports, int topology, int selection);

// The mixed-mode writers (after the hand-shake). The 1- and 2-port writers
// always write a file; the 3- and 4-port writers write header lines 1 to 4
// and return false when the topology has no file of their size.
void WriteTouchstoneMixed1Port(CCrcFile& file, const SnpContext& ctx, IMixedModeSource& source,
                               int selection);
void WriteTouchstoneMixed2Port(CCrcFile& file, const SnpContext& ctx, IMixedModeSource& source,
                               int selection);
bool WriteTouchstoneMixed3Port(CCrcFile& file, const SnpContext& ctx, IMixedModeSource& source,
                               int selection);
bool WriteTouchstoneMixed4Port(CCrcFile& file, const SnpContext& ctx, IMixedModeSource& source);
