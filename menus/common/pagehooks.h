#pragma once

// Refreshes that a page asks of pages in the menu folders above its own.
// The page that answers one sets it where that page is defined, at static
// initialisation, so a call finds it whenever the page is part of the
// program; without it the call does nothing (there is no such page to show).
enum class PageHook
{
    DisplayPage,      // the Display page, when it is shown
    SearchRangePages, // the marker search pages and their search-range pages, when shown
    Count,
};

using PageHookFunction = void (*)();
// Returns true, so that a page can set its hook as a static initialiser.
bool SetPageHook(PageHook hook, PageHookFunction fn);
void RunPageHook(PageHook hook);
