// CALCulate SWIT: the IQ capture at one frequency, its settings and samples.
#include <algorithm>
#include <cstdio>
#include <vector>

#include "model/captureblock.h"
#include "remote/commands/scpimeasure.h"
#include "remote/core/scpierrorqueue.h"
#include "remote/core/scpiheadertable.h"
#include "remote/core/scpihost.h"
#include "remote/core/scpiparams.h"
#include "remote/core/scpireply.h"

namespace
{
// The values must stay contiguous, with kPointsSet first and kMeasureDataQuery last, because
// kCodes claims them as one span.
enum Code : std::uint32_t
{
    kPointsSet = 416,
    kPointsQuery = 417,
    kFrequencySet = 418,
    kFrequencyQuery = 419,
    kPowerSet = 420,
    kPowerQuery = 421,
    kMeasure = 422,
    kMeasureDataQuery = 423,
};

using W = ScpiWords;
using P = ScpiParam;
constexpr const char* kAny = nullptr;

// The query code stands before the set code in each row. MEAS:DATA can only be queried, so its set
// code is undefined.
constexpr ScpiHeaderRow kCaptureRows[] = {
    // A query of the start starts a capture all the same.
    {3, false, W{kAny, "MEAS"}, kMeasure, kMeasure},
    {4, false, W{kAny, "MEAS", "DATA"}, kMeasureDataQuery, kScpiUndefined},
    {4, false, W{kAny, "POIN", "DATA"}, kPointsQuery, kPointsSet, P::Int},
    {4, false, W{kAny, "FREQ", "DATA"}, kFrequencyQuery, kFrequencySet, P::Real},
    {4, false, W{kAny, "POW", "DATA"}, kPowerQuery, kPowerSet, P::Int},
};
} // namespace

constexpr ScpiRowTable kScpiCalcCaptureTable{kCaptureRows};

// Returns true when reply holds text still to be sent; set commands return false and leave reply
// untouched.
bool ScpiCalcCapture(ScpiCommandRecord& record, std::string& reply)
{
    CScpiHost& host = ScpiHost();
    CCaptureBlock& block = host.CaptureBlock();
    char text[64];
    switch (record.code)
    {
    case kPointsSet:
        // Clamped while still signed: a request of -5 becomes 2 instead of a huge unsigned count.
        block.SetPointCount(unsigned(std::clamp(record.intValue, 2, CCaptureBlock::kMaxPoints)));
        return false;
    case kPointsQuery:
        std::snprintf(text, sizeof text, "%d", int(block.GetPointCount()));
        reply = text;
        return true;
    case kFrequencySet:
        block.SetFrequency(std::clamp(record.realValue, host.MinFrequency(), host.MaxFrequency()));
        return false;
    case kFrequencyQuery:
        // Cleared first because the real number is appended to whatever reply holds.
        reply.clear();
        ScpiAppendReal(reply, block.GetFrequency());
        return true;
    case kPowerSet:
        // The inner min keeps the lower bound from passing 10, since std::clamp needs ordered
        // bounds. With a minimum of -20, a request of 15 gives 10 and -30 gives -20.
        block.SetSetting(std::clamp(record.intValue, std::min(host.MinSourcePower(), 10), 10));
        return false;
    case kPowerQuery:
        std::snprintf(text, sizeof text, "%d", block.GetSetting());
        reply = text;
        return true;
    case kMeasure:
        // Only starts the capture, even for the query form, and gives no reply; the samples are
        // read by MEAS:DATA.
        host.StartIqCapture();
        return false;
    case kMeasureDataQuery:
    {
        const std::vector<double> values = block.ReadPoints();
        ScpiFormatRealArray(values.data(), int(values.size()), reply, ScpiDataFormat);
        // The binary forms went out as a block already.
        return ScpiDataFormat != kScpiFormatReal && ScpiDataFormat != kScpiFormatReal32;
    }
    default:
        return false;
    }
}

namespace
{
constexpr ScpiCodeSpan kCodes[] = {{kPointsSet, kMeasureDataQuery}};
constexpr ScpiCommandGroup kGroup{"CALCulate capture", {}, kCodes, ScpiCalcFamilyExecutor<ScpiCalcCapture>};
} // namespace

const ScpiCommandGroup& ScpiCalcCaptureGroup()
{
    // The group is a constant with static storage, so the reference stays valid for the whole run.
    return kGroup;
}
