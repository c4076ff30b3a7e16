#pragma once

#include "menus/common/menuhost.h"
#include "model/channel.h"
#include "model/trace.h"

// The main window's rule for a test's lifetime: a balanced trace shows its
// balanced parameter while its channel's fixture simulator is on.
struct ScopedFixtureQuery
{
    ScopedFixtureQuery()
    {
        CTrace::SetFixtureQuery(
            [](int index)
            {
                const CChannel* c = MenuHost().GetChannel(index);
                return c && c->IsFixtureSimEnabled() != 0;
            });
    }
    ~ScopedFixtureQuery() { CTrace::SetFixtureQuery(nullptr); }
    ScopedFixtureQuery(const ScopedFixtureQuery&) = delete;
    ScopedFixtureQuery& operator=(const ScopedFixtureQuery&) = delete;
};
