#pragma once

#include "ui/keytablepage.h"

// The ports the automatic port extension measures: one two-state key per
// test port, each flipping the active channel's flag of its port.
class CDlgMorePortSel : public CKeyTablePage
{
    Q_OBJECT

  public:
    explicit CDlgMorePortSel(QWidget* parent = nullptr);

    void FlipPort(int port);
};
