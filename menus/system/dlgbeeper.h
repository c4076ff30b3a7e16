#pragma once

#include <string>

#include "ui/keytablepage.h"

// The Beeper page under Misc Setup: the loud-speaker switch, which every beep
// of the program goes through, the WAVE file chosen as the speaker's sound
// (kept in "SysConfig.dat", SysInfo / SpeakerSource) and the fixed states of
// the completion and warning beeps.
class CDlgSystem_Misc_Beeper : public CKeyTablePage
{
    Q_OBJECT

  public:
    explicit CDlgSystem_Misc_Beeper(QWidget* parent = nullptr);

    // After a state recall: Beep Complete "ON", Beep Warning "OFF".
    void ApplySettings() override;
    // The preset's part: Beep Complete and Beep Warning "ON".
    void ResetKeys();
    void OnLoudSpeaker();
    // Chooses the sound file and writes it to the settings file; a sound
    // being played is stopped whether or not a file was chosen.
    void OnSoundSource();

  private:
    const char* m_warningText = "ON";
};
