#pragma once

#include <QApplication>
#include <QMouseEvent>
#include <QWidget>

// Lets queued repaints and layouts run.
inline void Pump()
{
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents();
}

// A left-button press or release, or a pointer movement with buttons held,
// at p in w's client coordinates.
inline void Mouse(QWidget* w, QEvent::Type type, QPoint p, Qt::MouseButtons buttons)
{
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent e(type, QPointF(p), QPointF(w->mapToGlobal(p)), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

inline void Click(QWidget* w, QPoint p)
{
    Mouse(w, QEvent::MouseButtonPress, p, Qt::LeftButton);
    Mouse(w, QEvent::MouseButtonRelease, p, Qt::NoButton);
}
