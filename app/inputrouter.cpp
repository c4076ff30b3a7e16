/*
 * Notes clicks, button releases and key presses, then lets them pass; returning true for a caption
 * double click stops its delivery.
 */
#include "app/inputrouter.h"

#include <QEvent>

#include "app/orvixapp.h"

bool CInputRouter::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type())
    {
    case QEvent::NonClientAreaMouseButtonDblClick:
        return true;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseButtonRelease:
    case QEvent::KeyPress:
        SetUserInputFlag(1);
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}
