#include "device/versionblock.h"

#include <cstring>
#include <string_view>

#include "device/devicecommandtable.h"
#include "model/instrumentvalues.h"

namespace
{
constexpr unsigned char kFirstPrintable = 0x20;
constexpr unsigned char kDelete = 0x7f;
} // namespace

std::string VersionField(int index)
{
    if (index < 0 || index > 4)
        return {};
    // A field ends at its 32nd byte even when the instrument left out the zero.
    const char* field =
        reinterpret_cast<const char*>(Instrument().versionBlock + index * devicecmd::kVersionFieldSize);
    std::string text(field, strnlen(field, devicecmd::kVersionFieldSize));
    // The text comes from the instrument and goes into file headers and
    // labels: a control character (a line break in a CSV header) becomes a
    // blank.
    for (char& c : text)
        if (static_cast<unsigned char>(c) < kFirstPrintable || static_cast<unsigned char>(c) == kDelete)
            c = ' ';
    return text;
}

void DeriveFirmwareVersion(InstrumentInfo& record)
{
    const char* field = reinterpret_cast<const char*>(record.versionBlock + 3 * devicecmd::kVersionFieldSize);
    record.firmwareVersion =
        devicecmd::FirmwareVersionFromText(std::string_view(field, devicecmd::kVersionFieldSize));
}

void DeriveFirmwareVersion()
{
    InstrumentInfo next = Instrument();
    DeriveFirmwareVersion(next);
    if (next.firmwareVersion != Instrument().firmwareVersion)
        PublishInstrument(std::move(next));
}
