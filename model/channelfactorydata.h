#pragma once

#include <array>
#include <complex>
#include <memory>
#include <mutex>
#include <vector>

#include "calparastd.h"

class CErrorTermTable;

// The instrument's factory calibration as a channel needs it to rebuild its
// factory error terms on a new stimulus: per port three term arrays (A, B,
// C) and per directed path one transmission array, each one complex value
// per point of the factory grid (interpolated in magnitude and phase), the
// grid itself, the factory table's own frequency column, and the three
// standard definitions. An empty array stands for data the factory files
// lack. Loaded by the application; read under the channel's calibration lock.
struct ChannelFactoryData;

// The factory terms of every port and path on one stimulus, as a channel
// works them out from its factory data (CChannel::RebuildFactoryTerms).
// Immutable once made: every channel on the stimulus holds the same block
// and reads its arrays and tables in place.
struct FactoryTermsOnStimulus
{
    struct Port
    {
        bool present = false;
        bool usable = false;
        int written = 0; // points worked out (all, or up to the first unusable)
        std::vector<std::complex<double>> a; // the A term on the stimulus, zero beyond `written`
        std::shared_ptr<const CErrorTermTable> table; // the one-port terms, when usable
    };
    struct Path
    {
        bool present = false;
        bool usable = false;
        int written = 0;
        std::vector<std::complex<double>> values;
    };

    const ChannelFactoryData* data = nullptr; // the data they come from
    std::vector<double> stimulus;
    int ports = 0;
    int paths = 0;
    std::array<Port, 4> port;
    std::array<Path, 12> path;
};

// The factory terms last worked out from a data object, for the channels
// on the same stimulus to take over. Each data object has its own: a copy,
// or a data object assigned new arrays, starts with none.
class FactoryTermsCache
{
  public:
    FactoryTermsCache() = default;
    FactoryTermsCache(const FactoryTermsCache&) {}
    FactoryTermsCache& operator=(const FactoryTermsCache&)
    {
        std::lock_guard guard(m_lock);
        m_last.reset();
        return *this;
    }

    // The kept terms when `fits` accepts them, else make()'s, kept. One
    // caller makes at a time: channels on the same stimulus asking
    // together wait for the first one's terms instead of working them out
    // again.
    template <typename Fits, typename Make>
    std::shared_ptr<const FactoryTermsOnStimulus> FindOrMake(Fits fits, Make make) const
    {
        std::lock_guard work(m_makeLock);
        if (auto kept = Find(fits))
            return kept;
        std::shared_ptr<const FactoryTermsOnStimulus> made = make();
        Keep(made);
        return made;
    }

  private:
    // The terms kept, when they are the ones `fits` accepts.
    template <typename Fits> std::shared_ptr<const FactoryTermsOnStimulus> Find(Fits fits) const
    {
        std::lock_guard guard(m_lock);
        return m_last && fits(*m_last) ? m_last : nullptr;
    }
    void Keep(std::shared_ptr<const FactoryTermsOnStimulus> terms) const
    {
        std::lock_guard guard(m_lock);
        m_last = std::move(terms);
    }

    mutable std::mutex m_lock;
    mutable std::mutex m_makeLock; // taken before m_lock
    mutable std::shared_ptr<const FactoryTermsOnStimulus> m_last;
};

struct ChannelFactoryData
{
    std::vector<double> grid;             // Hz, ascending
    std::vector<double> tableFrequencies; // Hz, ascending
    std::array<std::vector<std::complex<double>>, 4> termA, termB, termC;
    std::array<std::vector<std::complex<double>>, 12> path;
    std::array<CalParaStd, 3> standards{};
    unsigned char modelSelection = 0; // model byte of the first standard
    // The terms last worked out from this object. The arrays above do not
    // change in place once a channel uses them: new factory data is a new
    // object, or assigned as a whole.
    FactoryTermsCache termsCache;
};

// One-port factory terms (Ed, Es, Er) that can correct: finite, with a
// reflection tracking that is not zero.
bool UsableOnePortTerms(const std::complex<float> terms[3]);

// Whether the per-port terms worked out from the data on every grid point
// of the first `ports` ports can correct (ports without data count as fine).
bool FactoryTermsUsable(const ChannelFactoryData& data, int ports);
