#include "ui/inputlockfilter.h"

#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QObject>
#include <QPointer>
#include <QWidget>
#include <QWindow>

#include "core/uihandover.h"
#include "platform/inputlock.h"

namespace
{
// The widget an input event is for: the widget itself, or, for the event
// on its way through the top-level window, the focus widget or the widget
// under the pointer.
QWidget* TargetOf(QObject* watched, QEvent* event)
{
    if (auto* w = qobject_cast<QWidget*>(watched))
        return w;
    if (!qobject_cast<QWindow*>(watched))
        return nullptr;
    if (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease ||
        event->type() == QEvent::ShortcutOverride)
        return QApplication::focusWidget();
    if (auto* mouse = dynamic_cast<QMouseEvent*>(event))
        return QApplication::widgetAt(mouse->globalPosition().toPoint());
    return nullptr;
}

bool RemoteLockExempt(const QWidget* w)
{
    for (; w; w = w->parentWidget())
        if (w->property(kRemoteLockExemptProperty).toBool())
            return true;
    return false;
}

// Under the remote lock an exempt page gets its own keys only: Enter and
// Space press its key, Esc leaves it; the shortcut keys would open other
// pages.
bool PageKey(QEvent* event)
{
    const auto* key = dynamic_cast<QKeyEvent*>(event);
    if (!key)
        return true;
    switch (key->key())
    {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
    case Qt::Key_Escape:
        return true;
    default:
        return false;
    }
}

std::function<void()>& RemoteLockHeldHandler()
{
    static std::function<void()> handler;
    return handler;
}

bool HeldByRemote(QObject* watched, QEvent* event)
{
    const bool held = platform::IsInputLocked(platform::InputLockTarget::Remote) &&
                      !(RemoteLockExempt(TargetOf(watched, event)) && PageKey(event));
    // A user who left the Remote Control page by its title key finds its
    // Local key again with the next press.
    if (held && RemoteLockHeldHandler() &&
        (event->type() == QEvent::KeyPress || event->type() == QEvent::MouseButtonPress))
        RemoteLockHeldHandler()();
    return held;
}

class CInputLockFilter : public QObject
{
  public:
    using QObject::QObject;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        using platform::InputLockTarget;
        // The filter sees the calls other threads post before they run.
        SeePostedCalls();
        switch (event->type())
        {
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
        case QEvent::Shortcut:
            if (platform::IsInputLocked(InputLockTarget::Keyboard) || HeldByRemote(watched, event))
                return true;
            break;
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
        case QEvent::Wheel:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
            if (platform::IsInputLocked(InputLockTarget::Touch) || HeldByRemote(watched, event))
                return true;
            break;
        default:
            break;
        }
        return QObject::eventFilter(watched, event);
    }
};
} // namespace

void SetRemoteLockHeldHandler(std::function<void()> handler)
{
    RemoteLockHeldHandler() = std::move(handler);
}

void InstallInputLockFilter()
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app)
        return;
    // One per application object (tests make several in turn).
    static QPointer<CInputLockFilter> filter;
    if (!filter)
        filter = new CInputLockFilter(app);
    // The filter installed last sees events first: installed again, no
    // filter installed since (the input router) gets a locked key first.
    app->removeEventFilter(filter);
    app->installEventFilter(filter);
}
