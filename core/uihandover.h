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

// Queues `fn` to run on the thread of `target` and returns at once. Qt's
// event queue orders the post before the call, but under locks inside Qt
// that thread checkers cannot see; this post shows them that order (what the
// caller wrote before posting, `fn` reads without a race report).
void PostToThreadOf(QObject* target, std::function<void()> fn);

// For code on a thread that reads an event or call posted by the two
// functions above before the call itself runs (an application event
// filter): orders everything done before those posts before what follows.
void SeePostedCalls();
