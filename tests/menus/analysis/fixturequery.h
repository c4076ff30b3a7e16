#pragma once

#include "menus/common/menuhost.h"
#include "model/graphdlgcontainer.h"
#include "model/traceinfo.h"

// The main window's rule for a test's lifetime: a balanced trace shows its
// balanced parameter while its channel's fixture simulator is on.
struct ScopedFixtureQuery
{
    ScopedFixtureQuery()
    {
        CTraceInfo::SetFixtureQuery(
            [](int index)
            {
                const CGraphDlgContainer* c = MenuHost().GetChannel(index);
                return c && c->IsFixtureSimEnabled() != 0;
            });
    }
    ~ScopedFixtureQuery() { CTraceInfo::SetFixtureQuery(nullptr); }
    ScopedFixtureQuery(const ScopedFixtureQuery&) = delete;
    ScopedFixtureQuery& operator=(const ScopedFixtureQuery&) = delete;
};
