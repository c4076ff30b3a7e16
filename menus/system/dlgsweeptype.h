#pragma once

#include <string>

#include "model/sweepmodes.h"
#include "ui/keytablepage.h"

// "Lin Freq", "Log Freq", "Segment", "Power Sweep"; "" for a code outside the table.
const std::string& SweepTypeName(SweepType type);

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
    static int SetSweepType(int channel, SweepType type);
    static int SetSweepType(int channel, int type); // the type's code

    void OnTypeKey(SweepType type);
};
