#pragma once

#include <vector>

namespace platform
{

// The sounds the program gives.
enum class BeepKind
{
    Search, // a marker search key was pressed
};

// Where beeps sound: the desktop's sound in the program, a recorder in tests.
class CBeeper
{
  public:
    virtual ~CBeeper() = default;
    virtual void Beep(BeepKind kind) = 0;
};

// Keeps every beep in order instead of sounding it.
class CRecordingBeeper : public CBeeper
{
  public:
    void Beep(BeepKind kind) override { beeps.push_back(kind); }
    std::vector<BeepKind> beeps;
};

// The installed beeper; null while none is installed (then nothing sounds).
CBeeper* Beeper();
void SetBeeper(CBeeper* beeper);

// The loud-speaker switch of the Beeper page (on at start): while it is off
// Beep sounds nothing.
bool IsLoudSpeakerOn();
void SetLoudSpeakerOn(bool on);

// A beep of kind through the installed beeper, when the loud speaker is on.
void Beep(BeepKind kind);

} // namespace platform
