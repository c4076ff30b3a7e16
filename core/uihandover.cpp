#include "core/uihandover.h"

#include <QMetaObject>
#include <QObject>
#include <QThread>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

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
// them that order.
std::mutex g_postLock;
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
    auto queued = [handOver, fn]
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
        fn();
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
    auto queued = [fn = std::move(fn)]
    {
        SeePostedCalls();
        fn();
    };
    std::lock_guard posted(g_postLock);
    QMetaObject::invokeMethod(target, std::move(queued), Qt::QueuedConnection);
}

void SeePostedCalls()
{
    std::lock_guard posted(g_postLock);
}
