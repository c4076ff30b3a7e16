/*
 * Routes a modal box to the first party that can answer it: the handler, then the presenter, then
 * standard error with a computed default button. Both hooks are globals guarded by one mutex. The
 * box functions copy them under the lock and call the copies after releasing it, while the setters
 * swap them.
 */
#include "platform/messagebox.h"

#include <cstdio>
#include <mutex>

namespace platform
{
namespace
{
std::mutex g_lock;
MessageBoxHandler g_handler;
MessageBoxPresenter g_presenter;
} // namespace

int DefaultButton(unsigned type)
{
    // The third-button flag is tested first, so it wins if both are set. With kMbYesNoCancel |
    // kMbDefButton2 (0x103), def is 1 and the mask leaves 3, which gives kIdNo.
    const unsigned def = (type & kMbDefButton3) ? 2 : (type & kMbDefButton2) ? 1 : 0;
    switch (type & kMbButtonMask)
    {
    case kMbOkCancel:
        return def == 0 ? kIdOk : kIdCancel;
    case kMbYesNoCancel:
        return def == 0 ? kIdYes : def == 1 ? kIdNo : kIdCancel;
    case kMbYesNo:
        return def == 0 ? kIdYes : kIdNo;
    default:
        return kIdOk;
    }
}

int MessageBox(const std::string& text, const std::string& caption, unsigned type)
{
    MessageBoxHandler handler;
    MessageBoxPresenter presenter;
    {
        // Calling copies outside the lock lets a hook open another box or replace a hook without
        // deadlocking on this non-recursive mutex.
        std::lock_guard lock(g_lock);
        handler = g_handler;
        presenter = g_presenter;
    }
    if (handler)
        return handler(text, caption, type);
    if (presenter)
        if (const auto answer = presenter(text, caption, type))
            return *answer;
    std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
    std::fflush(stderr);
    return DefaultButton(type);
}

void NotifyUser(const std::string& text, const std::string& caption)
{
    // Written before any hook runs, so the line is out even while a box blocks.
    std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
    std::fflush(stderr);
    MessageBoxHandler handler;
    MessageBoxPresenter presenter;
    {
        std::lock_guard lock(g_lock);
        handler = g_handler;
        presenter = g_presenter;
    }
    if (handler)
        handler(text, caption, kMbOk);
    else if (presenter)
        presenter(text, caption, kMbOk);
}

MessageBoxHandler SetMessageBoxHandler(MessageBoxHandler handler)
{
    std::lock_guard lock(g_lock);
    std::swap(g_handler, handler);
    return handler;
}

MessageBoxPresenter SetMessageBoxPresenter(MessageBoxPresenter presenter)
{
    std::lock_guard lock(g_lock);
    std::swap(g_presenter, presenter);
    return presenter;
}

} // namespace platform
