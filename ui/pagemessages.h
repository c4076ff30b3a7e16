#pragma once

// The window messages a soft-key page answers, by what each asks of it.
enum class PageMessage
{
    // The trigger-scope command's code, posted once the scope is set; the
    // Trigger page has nothing to redraw for it.
    TriggerScopeSet = 1130,
    // Remote trigger commands changed a setting: the Trigger page refreshes
    // its keys.
    TriggerRefresh = 1525,
    // A question panel that opens marks the entry its opener holds (wParam:
    // the entry).
    Preselect = 1526,
};
