#pragma once

#include "platform/beeper.h"

// The desktop's beep. It has one sound, which every kind gives.
class CQtBeeper : public platform::CBeeper
{
  public:
    void Beep(platform::BeepKind kind) override;
};
