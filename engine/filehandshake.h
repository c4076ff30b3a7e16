#pragma once

#include "formats/touchstone.h"

class IMeasureHost;

// The hand-shake through which a save gets the measurement thread to stand
// still: raise the request, wake a thread that waits for a Manual, External
// or Bus trigger, wait until the thread is parked; at the end set the
// completed event and it sweeps again. The wait has no time-out
// once the thread has taken the request; a request it has not taken within
// kTakeBoundMs (no thread running) is taken back and the operation refused,
// so that nothing hangs.
class CFileSaveHandshake : public ISnpSaveHandshake
{
  public:
    static constexpr int kTakeBoundMs = 60000;
    explicit CFileSaveHandshake(IMeasureHost& host, int takeBoundMs = kTakeBoundMs);
    bool BeginSave() override;
    void EndSave() override;

  private:
    IMeasureHost& m_host;
    int m_takeBoundMs;
};
