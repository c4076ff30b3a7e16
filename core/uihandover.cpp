#include "core/uihandover.h"

#include <QMetaObject>
#include <QObject>
#include <QThread>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <utility>

namespace
{
struct HandOver
{
    enum State
    {
        Queued,
        Running,
        Done,
        Withdrawn
    };
    std::mutex lock;
    std::condition_variable changed;
    State state = Queued;
};

constexpr auto kGiveUpCheck = std::chrono::milliseconds(20);

// Held while a call is posted and taken first by the call itself (and by
// SeePostedCalls): Qt's event queue already orders the post before the call,
// but under locks inside Qt that thread checkers cannot see; this one shows
// them that order. Recursive: Qt may destroy a moved-from copy of the call
// (a PostedCall) while it is being posted.
std::recursive_mutex g_postLock;

// A posted call's function. Qt may also drop a call unrun (its target
// deleted first, or the program ending) and destroy it on the target's
// thread: that destruction is ordered after the post as well.
struct PostedCall
{
    std::function<void()> fn;
    explicit PostedCall(std::function<void()> f) : fn(std::move(f)) {}
    PostedCall(const PostedCall&) = default;
    PostedCall(PostedCall&&) = default;
    PostedCall& operator=(const PostedCall&) = delete;
    PostedCall& operator=(PostedCall&&) = delete;
    ~PostedCall() { SeePostedCalls(); }
};
} // namespace

bool RunOnThreadOfAndWait(QObject* target, const std::function<void()>& fn,
                          const std::function<bool()>& giveUp)
{
    if (QThread::currentThread() == target->thread())
    {
        fn();
        return true;
    }
    auto handOver = std::make_shared<HandOver>();
    // The queued call holds only its own copies and the shared record: the
    // caller's function is run through it only while the caller still waits.
    auto queued = [handOver, call = PostedCall(fn)]
    {
        SeePostedCalls();
        {
            std::lock_guard hold(handOver->lock);
            if (handOver->state == HandOver::Withdrawn)
                return;
            handOver->state = HandOver::Running;
        }
        struct MarkDone
        {
            HandOver& h;
            ~MarkDone()
            {
                std::lock_guard hold(h.lock);
                h.state = HandOver::Done;
                h.changed.notify_all();
            }
        } markDone{*handOver};
        call.fn();
    };
    {
        std::lock_guard posted(g_postLock);
        QMetaObject::invokeMethod(target, std::move(queued), Qt::QueuedConnection);
    }
    std::unique_lock hold(handOver->lock);
    while (handOver->state != HandOver::Done)
    {
        handOver->changed.wait_for(hold, kGiveUpCheck);
        if (handOver->state != HandOver::Queued)
            continue;
        hold.unlock();
        const bool stop = giveUp && giveUp();
        hold.lock();
        if (stop && handOver->state == HandOver::Queued)
        {
            handOver->state = HandOver::Withdrawn;
            return false;
        }
    }
    return true;
}

void PostToThreadOf(QObject* target, std::function<void()> fn)
{
    auto queued = [call = PostedCall(std::move(fn))]
    {
        SeePostedCalls();
        call.fn();
    };
    std::lock_guard posted(g_postLock);
    QMetaObject::invokeMethod(target, std::move(queued), Qt::QueuedConnection);
}

void SeePostedCalls()
{
    std::lock_guard posted(g_postLock);
}
