#pragma once

#include <string>

#include "ui/keytablepage.h"

// The Beeper page under Misc Setup: the loud-speaker switch, which every beep
// of the program goes through, and the fixed states of the completion and
// warning beeps. The program plays no sound file, so Sound Source is greyed.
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

  private:
    const char* m_warningText = "ON";
};
