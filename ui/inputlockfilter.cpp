#include "ui/inputlockfilter.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QPointer>

#include "platform/inputlock.h"

namespace
{
class CInputLockFilter : public QObject
{
  public:
    using QObject::QObject;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        using platform::InputLockTarget;
        switch (event->type())
        {
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
        case QEvent::Shortcut:
            if (platform::IsInputLocked(InputLockTarget::Keyboard))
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
            if (platform::IsInputLocked(InputLockTarget::Touch))
                return true;
            break;
        default:
            break;
        }
        return QObject::eventFilter(watched, event);
    }
};
} // namespace

void InstallInputLockFilter()
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app)
        return;
    // One per application object (tests make several in turn).
    static QPointer<CInputLockFilter> filter;
    if (filter)
        return;
    filter = new CInputLockFilter(app);
    app->installEventFilter(filter);
}
