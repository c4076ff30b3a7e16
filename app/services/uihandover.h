#pragma once

#include <functional>

class QObject;

// Runs `fn` on the thread of `target` and waits until it has run. While it
// is still queued, `giveUp` is asked every few milliseconds; once it answers
// true the hand-over is withdrawn: `fn` never runs and the call returns
// false. A hand-over that has started is waited for to its end, so `fn` may
// refer to the caller's locals. Called on the target's own thread, `fn` runs
// at once.
bool RunOnThreadOfAndWait(QObject* target, const std::function<void()>& fn,
                          const std::function<bool()>& giveUp);
