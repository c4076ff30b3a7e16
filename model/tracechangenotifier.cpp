/*
 * Holds one global pointer to the installed notifier, which it does not own, and answers with a
 * do-nothing instance while that is null.
 */
#include "model/tracechangenotifier.h"

namespace
{
CTraceChangeNotifier* g_notifier = nullptr;
} // namespace

CTraceChangeNotifier::~CTraceChangeNotifier()
{
    // Destroying a notifier that is not installed leaves the installed one in place.
    if (g_notifier == this)
        g_notifier = nullptr;
}

CTraceChangeNotifier& GetTraceChangeNotifier()
{
    static CTraceChangeNotifier none;
    return g_notifier ? *g_notifier : none;
}

void SetTraceChangeNotifier(CTraceChangeNotifier* notifier)
{
    g_notifier = notifier;
}
