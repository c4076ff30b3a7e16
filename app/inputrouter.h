#pragma once

#include <QObject>

// The application's input filter: marks user activity on every click and key
// (the display refresh then lets input go first) and swallows caption double
// clicks, so the main window is never maximised or restored that way. Routing
// keys to pop-up panels joins it as the panels are built.
class CInputRouter : public QObject
{
    Q_OBJECT

  public:
    using QObject::QObject;

    bool eventFilter(QObject* watched, QEvent* event) override;
};
