// CALCulate SWIT: the IQ capture at one frequency, its settings and samples.
#include <algorithm>
#include <cstdio>
#include <vector>

#include "model/captureblock.h"
#include "remote/commands/scpimeasure.h"
#include "remote/core/scpidecoder.h"
#include "remote/core/scpierrorqueue.h"
#include "remote/core/scpiheadertable.h"
#include "remote/core/scpihost.h"
#include "remote/core/scpiparams.h"
#include "remote/core/scpireply.h"

int ScpiDecodeCalcCapture(ScpiCommandRecord& record)
{
    const std::size_t n = ScpiHeaderNodes.size();
    const bool query = ScpiIsQuery();
    if (n == 3 && ScpiNodeContains(2, "MEAS"))
    {
        // A query of the start starts a capture all the same.
        record.code = 422;
        return 1;
    }
    if (n != 4 || !ScpiNodeContains(3, "DATA"))
        return ScpiUndefinedHeader();
    const std::string& last = ScpiHeaderNodes.back();
    if (ScpiNodeContains(2, "MEAS"))
    {
        if (!query)
            return ScpiUndefinedHeader();
        record.code = 423;
        return 1;
    }
    if (ScpiNodeContains(2, "POIN"))
    {
        record.code = query ? 417 : 416;
        return query || ScpiParseInt(last, 4, record.intValue);
    }
    if (ScpiNodeContains(2, "FREQ"))
    {
        record.code = query ? 419 : 418;
        return query || ScpiParseReal(last, 4, record.realValue);
    }
    if (ScpiNodeContains(2, "POW"))
    {
        record.code = query ? 421 : 420;
        return query || ScpiParseInt(last, 4, record.intValue);
    }
    return ScpiUndefinedHeader();
}

bool ScpiCalcCapture(ScpiCommandRecord& record, std::string& reply)
{
    CScpiHost& host = ScpiHost();
    CCaptureBlock& block = host.CaptureBlock();
    char text[64];
    switch (record.code)
    {
    case 416:
        block.SetPointCount(unsigned(std::clamp(record.intValue, 2, CCaptureBlock::kMaxPoints)));
        return false;
    case 417:
        std::snprintf(text, sizeof text, "%d", int(block.GetPointCount()));
        reply = text;
        return true;
    case 418:
        block.SetFrequency(std::clamp(record.realValue, host.MinFrequency(), host.MaxFrequency()));
        return false;
    case 419:
        reply.clear();
        ScpiAppendReal(reply, block.GetFrequency());
        return true;
    case 420:
        block.SetSetting(std::clamp(record.intValue, std::min(host.MinSourcePower(), 10), 10));
        return false;
    case 421:
        std::snprintf(text, sizeof text, "%d", block.GetSetting());
        reply = text;
        return true;
    case 422:
        host.StartIqCapture();
        return false;
    case 423:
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
