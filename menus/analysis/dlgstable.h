#pragma once

#include "ui/keytablepage.h"

// The Stable Test page: finds the external trigger box, after which every
// sweep's pass/fail goes to it, and chooses one station or several.
class CDlgAnalysis_Stable : public CKeyTablePage
{
    Q_OBJECT

  public:
    explicit CDlgAnalysis_Stable(QWidget* parent = nullptr);

  private:
    void OnCheckDevices();
    void OnStations();

    // One station until the user chooses several.
    int m_multiStation = 0;
};
