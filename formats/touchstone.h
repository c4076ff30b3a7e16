#pragma once

#include <complex>
#include <ctime>
#include <string>
#include <utility>

class CCrcFile;
class CChannel;
class IMixedModeSource;

// Touchstone files of one channel's S-parameter matrix (*.s1p to *.s4p),
// written line by line through CCrcFile::WriteText, every line ending in
// CR LF. The data come from the channel's S-parameter store as the engine
// last left it, never from the traces.

enum class SnpFormat
{
    MagnitudeAngle,
    DbAngle,
    RealImaginary
};

// "Magnitude-Angle", "dB-Angle" or "Real-Imaginary"; any other text reads
// as real-imaginary, the one form that needs no conversion.
SnpFormat SnpFormatFromText(const std::string& text);

// The pair written for one value. Every value is converted, zeros
// included: an exact zero in a dB file reads as the library's floor
// (-200 dB, angle 0), never as 0 dB.
std::pair<double, double> ConvertSnpValue(SnpFormat format, std::complex<double> s);

// The Touchstone save page's choices, read by the writers (the page
// stores them; remote saves use what the page last held).
struct SnpSaveSettings
{
    std::string formatText = "Real-Imaginary";
    int mixedMode = 0;       // non-zero: the mixed-mode file is written
    int mixedSelection1 = 0; // 0..3
    int mixedSelection2 = 0; // 0..5
    int mixedSelection3 = 0; // 0..3
};
SnpSaveSettings& TouchstoneSaveSettings();

// Everything one save reads besides the channel's data.
struct SnpContext
{
    CChannel* channel = nullptr;
    int channelIndex = 0; // 0-based, as the header's channel line shows it
    std::string model;    // the instrument's model text
    std::tm time{};       // local time of writing
    SnpFormat format = SnpFormat::RealImaginary;
};
// A context for a channel with the settings' format, the application's
// model text and the local time now.
SnpContext MakeSnpContext(CChannel* channel, int channelIndex);

// Ports of a 2-port selection 0..5: (1,2) (1,3) (1,4) (2,3) (2,4) (3,4).
// A selection outside that range leaves i and j unchanged.
void GetSnpPortPair(int selection, int* i, int* j);

// Header lines 1 to 4: model, channel, date (blank-padded), data line.
void WriteSnpHeader(CCrcFile& file, const SnpContext& ctx);

// The plain files. Port 1..4; 2-port selection 0..5; 3-port selection 0..3.
// Arguments outside those ranges write nothing and return false.
bool WriteTouchstone1Port(CCrcFile& file, const SnpContext& ctx, int port);
bool WriteTouchstone2Port(CCrcFile& file, const SnpContext& ctx, int selection);
bool WriteTouchstone3Port(CCrcFile& file, const SnpContext& ctx, int selection);
bool WriteTouchstone4Port(CCrcFile& file, const SnpContext& ctx);

// The hand-shake of a save with the measurement thread: Begin raises the
// file-save request, wakes a thread waiting for a trigger and waits until
// it is parked (false: it was not, and nothing may be read); End lets it
// sweep again. The main window provides it.
class ISnpSaveHandshake
{
  public:
    virtual ~ISnpSaveHandshake() = default;
    virtual bool BeginSave() = 0;
    virtual void EndSave() = 0;
};

// One whole save of `ports` (1..4) with its argument (port or selection):
// the hand-shake, the hand-over to the mixed-mode writers when the save
// settings ask for them, the plain file otherwise (or after a mixed-mode
// writer that has no file of that size), and the end of the hand-shake on
// every path once it began. False when nothing was written.
bool SaveTouchstone(CCrcFile* file, const SnpContext& ctx, int ports, int arg,
                    const SnpSaveSettings& settings, ISnpSaveHandshake& handshake, IMixedModeSource* mixed);
