#pragma once

#include "ui/keytablepage.h"

// The channel and trace capacity page: seven capacity codes, one radio key
// each. A choice is written to "SysConfig.dat" at once and takes effect at
// the next start; leaving the page after a change offers to shut down.
class CDlgSystem_Misc_ChannelTrace_Setup : public CKeyTablePage
{
    Q_OBJECT

  public:
    explicit CDlgSystem_Misc_ChannelTrace_Setup(QWidget* parent = nullptr);

    void RefreshKeys() override;
    // Code 0..6: the notice, then the setting written on OK.
    void ChooseCode(int code);
    // The title key: back to Misc Setup, or first the restart question when
    // the chosen code is not the one in force.
    void Leave();

  private:
    void TakeStartupCode();

    bool m_startupCodeTaken = false;
    int m_chosen = 6;
    int m_inForce = 6;
};
