#pragma once

#include <QObject>
#include <functional>

class QKeyEvent;
class QWidget;
class CMainWindow;

// The application's input router: every click and key marks user activity
// (the display refresh lets input go first) and then goes to whichever
// pop-up owns the input, or, for the soft-key interface's keys, to the
// soft-key navigation. Caption double clicks are swallowed, so the main
// window is never maximised or restored that way.
class CInputRouter : public QObject
{
    Q_OBJECT

  public:
    using QObject::QObject;

    bool eventFilter(QObject* watched, QEvent* event) override;

    // The window whose pop-ups own the input (theApp's main window unless set).
    void SetMainWindow(CMainWindow* dlg) { m_dlg = dlg; }

    // Where the keys for the soft-key navigation go (tests record them).
    static std::function<bool(int)>& DispatchKey();
    // The virtual-key code of a key event (0: none).
    static int VirtualKey(const QKeyEvent* event);

  private:
    CMainWindow* m_dlg = nullptr;
};
