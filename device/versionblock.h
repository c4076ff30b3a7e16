#pragma once

// The fields of the instrument's version block (Instrument().versionBlock, five 32-byte
// texts as the device command reads them).

#include <string>

struct InstrumentInfo;

// Sets the record's firmwareVersion from field 3 of its versionBlock (0 for a
// block that was never read). The main window has it done while it
// initialises, and again when a reconnect finds an instrument of another
// identity (or the first one, when start-up found none).
void DeriveFirmwareVersion(InstrumentInfo& record);
// The same on the record in force, putting the result in force.
void DeriveFirmwareVersion();
// Field `index` (0..4) of the version block as text, each control character a blank.
std::string VersionField(int index);
