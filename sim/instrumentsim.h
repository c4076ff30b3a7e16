#pragma once

// The device side of the request protocol. The host's bulk-out transfers
// arrive as a byte stream of request headers and data; the simulator parses
// it with the device command table, answers reads through bulk-in
// transfers, keeps what writes sent, and logs every request it received.

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "libs/usblink/transport/device_request_header.h"
#include "sim/devicemodel.h"
#include "sim/flashimage.h"
#include "sim/iqtone.h"
#include "sim/simbytes.h"

namespace sim
{

struct SimRequest
{
    DeviceRequestHeaderBytes headerBytes{};
    DeviceRequestHeader header{};
    Bytes data; // what a write sent (empty for reads)
};

// The last sweep parameter record as the simulator understood it.
struct SimSweepSetup
{
    int32_t value = 0;         // the header's value: sweep type (6: IQ scan)
    uint32_t recordLength = 0; // 1040 or 56
    uint16_t portValue = 0x80; // source port - 1, or 0x80: no source
    uint16_t segmentCount = 0;
    std::vector<uint32_t> pointsPerBlock; // per segment
    std::vector<double> frequencies;      // Hz, one per point in sweep order
    std::vector<double> powers;           // dBm, one per point
    std::vector<double> ifBandwidths;     // Hz, one per point
    std::vector<double> delays;           // s, one per point
    double seconds = 0.0;                 // how long the sweep takes
    std::vector<double> pointDone;        // s after the sweep's start at which point k is measured
    Bytes record;                         // the bytes as received
};

class CInstrumentSim
{
  public:
    CInstrumentSim();

    // --- what the instrument is -------------------------------------------
    void SetIdentity(const SimIdentity& identity); // also the device information block's copy
    SimIdentity Identity() const;
    void SetVersionField(int field, const std::string& text); // fields 0..4
    void SetFirmwareVersion(const std::string& text) { SetVersionField(3, text); }
    void SetLimits(double minFrequency, double maxFrequency, double minPower, double maxPower);
    void SetDeviceInfoTable(const SimFrequencyTable& table);
    void SetFileTable(const SimFrequencyTable& table);
    void SetBootingReplies(int count); // how many boot checks answer "still booting"
    // Fixes the status poll's answer (command 60); without it the poll says
    // busy (0) while a sweep runs and done (1) after it.
    void SetSweepStatus(uint8_t status);
    void ClearSweepStatus();
    // Sweep time = points x (1 / IF bandwidth + delay) x scale.
    void SetSweepTimeScale(double scale);
    // With the external trigger source (1) a sent sweep waits for this.
    void Trigger();
    void WriteFlash(uint32_t address, const Bytes& data);
    CDeviceModel& Model() { return m_model; }

    // --- misbehaviour for tests ------------------------------------------
    // Flips bit 0 of one byte of the device information block (offset 0..8191).
    void FlipDeviceInfoByte(uint32_t offset);
    // false: bulk-in requests get no answer at all (the host times out).
    void SetAnswering(bool answering);
    // Each bulk-in answer carries at most this many bytes (0: no limit);
    // with `emptyFirst` every data answer is preceded by an empty one.
    void SetReplySplit(uint32_t maxChunk, bool emptyFirst = false);
    // Every answer that carries data waits this long first.
    void SetReplyDelay(std::chrono::milliseconds delay);
    // After this many more requests the instrument stops answering (0: never).
    void SetStallAfter(uint64_t requests);
    // After this many more requests every answer is random bytes (0: never).
    void SetGarbageAfter(uint64_t requests, uint64_t seed = 1);
    // The first read from this many requests on (1: the next request) is
    // answered one byte short, once: the instrument sends nothing more for
    // it (0: no short answer).
    void SetShortAnswerAt(uint64_t requests);
    // Noise of the receivers at this IF bandwidth is the model's sigma; it
    // grows with the square root of the bandwidth.
    static constexpr double kNoiseReferenceBandwidth = 70000.0;

    // --- the host's transfers ----------------------------------------------
    void BulkOut(const uint8_t* data, size_t length);
    // nullopt: no answer (not answering).
    std::optional<Bytes> BulkIn(uint32_t maxLength);
    // The host reached the instrument afresh (enumerated after a reset):
    // nothing of a transfer cut off before carries over, so the first bytes
    // are a request header.
    void ResetTransfers();

    // --- what was received ---------------------------------------------------
    std::vector<SimRequest> Requests() const;
    void ClearRequests();
    // Writes get no answer, so the host may be ahead of the simulator: waits
    // (at most `limit`) until `count` requests have been received.
    bool WaitForRequests(size_t count, std::chrono::milliseconds limit = std::chrono::minutes(2)) const;
    // Called once per request, as it is logged (under the simulator's lock).
    void SetRequestSink(std::function<void(const SimRequest&)> sink);
    static std::string FormatLogLine(const SimRequest& request);

    bool RfOutputOn() const;
    int ReferenceSource() const;
    int TriggerSource() const;
    Bytes TriggerRecord() const;
    bool ExitNoticeReceived() const;
    int CalRecoupFlag() const;
    int IqCapturesStarted() const;
    // What an IQ capture reads (by default I at half scale, Q zero).
    void SetIqTone(const IqTone& tone);
    SimSweepSetup SweepSetup() const;

    // Raw readings are the model's waves times this factor, as int32.
    static constexpr double kReadingScale = 134217728.0; // 2^27
    // Full scale of an int32 reading part.
    static constexpr double kReadingFullScale = 2147483648.0; // 2^31
    // The receiver curves of the level-correction set: the level, in dB of
    // full scale, at which a wave of 0 dBm reads (every receiver, every
    // frequency alike), so that a receiver reads the wave's power in dBm.
    static double ReceiverLevelOfZeroDbm();
    static constexpr uint32_t kRecoupPoints = 401;
    static constexpr int kReceiverCurves = 8; // R(1)..R(4), then A, B, C, D
    static constexpr int kIfBandwidthOffsets = 48;
    // Flash bytes from the factory area's start served as factory terms.
    static constexpr uint32_t kFactoryAreaSpan = 64u << 20;

  private:
    void RebuildFlash();
    void OnHeader(const DeviceRequestHeader& header, const DeviceRequestHeaderBytes& bytes);
    void OnWrite(const SimRequest& request);
    Bytes ReplyFor(const DeviceRequestHeader& header);
    Bytes FlashReply(uint32_t address, uint32_t length) const;
    Bytes SweepDataReply(uint32_t length);
    uint8_t SweepStatusNow() const;
    Bytes FactoryReply(uint32_t offset, uint32_t length) const;
    std::vector<double> FactoryGrid() const;
    void WriteRecoupAreas();
    void ParseSweepRecord(int32_t value, const Bytes& record);
    void Log(const SimRequest& request);
    int FirmwareNumber() const;

    mutable std::mutex m_mutex;
    CDeviceModel m_model;
    CSimFlash m_flash;

    SimIdentity m_identity;
    Bytes m_identityBytes;
    std::string m_version[5];
    double m_limits[4] = {300e3, 8.5e9, -55.0, 5.0};
    SimFrequencyTable m_infoTable;
    SimFrequencyTable m_fileTable;
    std::vector<uint32_t> m_infoFlips;
    int m_bootingReplies = 0;
    mutable std::vector<double> m_factoryGrid;
    std::optional<uint8_t> m_forcedStatus;
    double m_sweepTimeScale = 1.0;
    std::optional<std::chrono::steady_clock::time_point> m_sweepStart;
    std::chrono::milliseconds m_replyDelay{0};
    // A sweep-data answer is there once its points are measured.
    std::optional<std::chrono::steady_clock::time_point> m_replyReadyAt;
    uint64_t m_stallAfter = 0;
    uint64_t m_garbageAfter = 0;
    std::mt19937_64 m_garbage{1};
    uint64_t m_shortAnswerAt = 0;

    bool m_answering = true;
    uint32_t m_maxChunk = 0;
    bool m_emptyFirst = false;
    bool m_emptySent = false;

    Bytes m_input;
    std::optional<SimRequest> m_pendingWrite;
    Bytes m_reply;
    size_t m_replyPos = 0;

    std::vector<SimRequest> m_requests;
    mutable std::condition_variable m_requestArrived;
    std::function<void(const SimRequest&)> m_sink;

    bool m_rfOn = true;
    int m_referenceSource = 0;
    int m_triggerSource = 0;
    Bytes m_triggerRecord;
    bool m_exitNotice = false;
    int m_calRecoupFlag = -1;
    int m_iqCaptures = 0;
    IqTone m_iqTone;
    SimSweepSetup m_sweep;
    size_t m_sweepCursor = 0;

    // The waves of each point without noise, kept per source (0: none) for
    // the sweep's stimulus and the model's state they were worked out in:
    // the next sweep on the same stimulus takes them as they are and only
    // draws its noise, in the same order as before.
    struct NoiselessWaves
    {
        uint64_t stimulus = 0;
        uint64_t generation = 0;
        std::vector<ReceiverWaves> waves;
        std::vector<uint8_t> known;
        // The point records as sent while the model adds no noise, in the
        // record size they were written in: a sweep without noise copies
        // them out.
        uint32_t recordSize = 0;
        Bytes records;
        std::vector<uint8_t> written;
    };
    std::array<NoiselessWaves, kMaxPorts + 1> m_noiseless;
    // Changes whenever a sweep set-up brings other frequencies or powers.
    uint64_t m_stimulus = 0;
};

} // namespace sim
