/*
 * Keeps one function pointer per hook in a table built on first use, so registrations made during
 * static initialisation work whatever order the source files are initialised in.
 */
#include "menus/common/pagehooks.h"

#include <array>
#include <cstddef>

namespace
{
std::array<PageHookFunction, static_cast<std::size_t>(PageHook::Count)>& Hooks()
{
    static std::array<PageHookFunction, static_cast<std::size_t>(PageHook::Count)> hooks{};
    return hooks;
}
} // namespace

bool SetPageHook(PageHook hook, PageHookFunction fn)
{
    Hooks().at(static_cast<std::size_t>(hook)) = fn;
    return true;
}

void RunPageHook(PageHook hook)
{
    if (PageHookFunction fn = Hooks().at(static_cast<std::size_t>(hook)))
        fn();
}
