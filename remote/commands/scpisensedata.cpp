// SENSe data queries (stimulus, per-point complex arrays, calibrated
// parameters) and the Touchstone save.
#include <mutex>
#include <vector>

#include "core/globals.h"
#include "core/strings.h"
#include "model/channel.h"
#include "ops/saverecall.h"
#include "ops/saverecallhost.h"
#include "remote/commands/scpimeasure.h"
#include "remote/commands/scpimemory.h"
#include "remote/commands/scpisensecodes.h"
#include "remote/core/scpierrorqueue.h"
#include "remote/core/scpihost.h"
#include "remote/core/scpiparams.h"
#include "remote/core/scpireply.h"

namespace
{
constexpr std::size_t kMaxArrays = 32;

bool IsBinary()
{
    return ScpiDataFormat == kScpiFormatReal || ScpiDataFormat == kScpiFormatReal32;
}

void SendText(const std::string& reply)
{
    if (!IsBinary())
        ScpiSendReply(reply);
}

// The channel's point count, 0 when it is no count the arrays hold.
int Points(const CChannel& channel)
{
    const int n = channel.GetPoints();
    return n >= 1 && n <= ScpiHost().MaxPoints() && n <= CChannel::kPoints ? n : 0;
}

void StimulusQuery(CChannel& channel, std::string& reply)
{
    ScpiSettingsGuard guard;
    std::vector<double> values;
    {
        std::lock_guard lock(TraceDataCritSect);
        const int n = std::min(Points(channel), channel.GetStimulusPointCount());
        const double* x = channel.GetStimulusArray();
        values.assign(x, x + std::max(n, 0));
    }
    // The stimulus axis keeps its full precision in text as well: rounded to
    // single precision a frequency near 8.5 GHz would move by up to 512 Hz.
    ScpiFormatExactRealArray(values.data(), static_cast<int>(values.size()), reply, ScpiDataFormat);
    SendText(reply);
}

// The arrays named by a list of receiver or S-parameter names; every name
// must give ports that exist (-220 otherwise, and nothing is sent).
void ArrayQuery(CChannel& channel, const std::vector<std::string>& names, std::string& reply)
{
    std::vector<const std::complex<double>*> arrays;
    int row = 1, column = 1;
    for (const std::string& name : names)
    {
        if (arrays.size() == kMaxArrays)
            break;
        if (!ScpiReceiverPorts(name, row, column))
        {
            ScpiPushError(-220);
            return;
        }
        arrays.push_back(channel.GetSParamArray((row - 1) * 4 + (column - 1)));
    }
    {
        std::lock_guard lock(channel.GetDataCritSect());
        ScpiFormatTraceData(static_cast<int>(arrays.size()), arrays.data(), Points(channel), reply,
                            ScpiDataFormat);
    }
    SendText(reply);
}

void CatalogQuery(const CChannel& channel, std::string& reply)
{
    for (int column = 1; column <= 4; ++column)
        for (int row = 1; row <= 4; ++row)
            if (channel.GetCalType(row, column))
                reply += "S" + std::to_string(row) + std::to_string(column) + ",";
    if (reply.empty())
        reply = "NULL";
    else
        reply.pop_back();
    ScpiSendReply(reply);
}

// The files SNP<n> writes: n = 0 the two-port file, 1 S11, 2 S22.
constexpr int kSnpTwoPort = 0;
constexpr int kSnpLastKind = 2;
// The formats FORMAT<f> names: 0 real-imaginary, 1 magnitude-angle, 2 dB-angle.
constexpr int kSnpFirstFormat = 0;
constexpr int kSnpLastFormat = 2;

void SaveTouchstone(const ScpiCommandRecord& record)
{
    CScpiHost& host = ScpiHost();
    // No other n writes a file, and no other f names a format: refused
    // rather than written as another kind or in another format.
    if (record.index1 < kSnpTwoPort || record.index1 > kSnpLastKind || record.index2 < kSnpFirstFormat ||
        record.index2 > kSnpLastFormat)
    {
        ScpiPushError(-114);
        return;
    }
    std::string path;
    // The name rule of the MMEMory stores.
    if (!scpimemory::StorePath(record.text, "FixtureSim", scpimemory::FileKind::Touchstone, path))
        return;
    // The power test holds the measurement thread, which would never take
    // the save's hand-shake: refused at once.
    if (SaveRecallHost().IsPowerTestRunning())
    {
        ScpiPushError(-200, kMeasurementBusyText);
        return;
    }
    // The file holds the readings of the points swept last: until the
    // channel it writes (the addressed one for the two-port file, the active
    // one for S11 and S22) has completed a sweep of its present points,
    // nothing is written, as for MMEM:STOR:SNP.
    const int written = record.index1 == kSnpTwoPort ? record.channel - 1 : host.GetActiveChannel();
    const CChannel* swept = host.GetChannelModel(written);
    if (!swept || !swept->IsSweepDataValid())
    {
        host.SetStatusPane(ops::kNoSweepPane, LoadResString(StringId::SweepInProgress), 1);
        ScpiPushError(-200, kScpiFileNotWritten);
        return;
    }
    // The name passed the rules above: a file the disk would not take (a
    // read-only folder, a full disk) is not written, as for MMEM:STOR:SNP,
    // and any old file stays.
    if (!host.SaveTouchstone(path, record.index1, record.channel - 1, record.index2))
        ScpiPushError(-200, kScpiFileNotWritten);
}
} // namespace

void ScpiSenseData(ScpiCommandRecord& record, std::string& reply)
{
    CChannel* channel = ScpiChannel(record.channel);
    if (!channel)
        return;
    switch (record.code)
    {
    case kFrequencyDataQuery:
        StimulusQuery(*channel, reply);
        return;
    case kDataCorrectionQuery:
    case kDataRawQuery:
        ArrayQuery(*channel, {record.text}, reply);
        return;
    case kCorrectionDataCorrectedQuery:
        ArrayQuery(*channel, record.parameters, reply);
        return;
    case kCorrectionDataCatalogQuery:
        CatalogQuery(*channel, reply);
        return;
    case kSnpFormatSaveSet:
        SaveTouchstone(record);
        return;
    default:
        return; // accepted without an action
    }
}
