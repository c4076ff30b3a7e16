#pragma once

#include <string>

#include "ui/keytablepage.h"

// "Lin Freq", "Log Freq", "Segment", "Power Sweep" for types 1 to 4; "" otherwise.
const std::string& SweepTypeName(int type);

// The Sweep Type page: linear, logarithmic, segment or power sweep of the
// active channel.
class CDlgSweepSetup_SweepType : public CKeyTablePage
{
    Q_OBJECT

  public:
    explicit CDlgSweepSetup_SweepType(QWidget* parent = nullptr);

    // Types 1 to 4 through ops::SetSweepType, then the correction
    // indication; a segment sweep without a row switched on, or another
    // value, changes nothing. 1 when the type was applied.
    static int SetSweepType(int channel, int type);

    void OnTitleKey();
    void OnTypeKey(int type);
};
