#include "device/versionblock.h"

#include <cstring>
#include <string_view>

#include "device/devicecommandtable.h"
#include "model/instrumentvalues.h"

std::string VersionField(int index)
{
    if (index < 0 || index > 4)
        return {};
    // A field ends at its 32nd byte even when the instrument left out the zero.
    const char* field =
        reinterpret_cast<const char*>(Instrument().versionBlock + index * devicecmd::kVersionFieldSize);
    return std::string(field, strnlen(field, devicecmd::kVersionFieldSize));
}

void DeriveFirmwareVersion()
{
    const char* field =
        reinterpret_cast<const char*>(Instrument().versionBlock + 3 * devicecmd::kVersionFieldSize);
    Instrument().firmwareVersion =
        devicecmd::FirmwareVersionFromText(std::string_view(field, devicecmd::kVersionFieldSize));
}
