#include "app/mainwindow/inputrouter.h"

#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWidget>

#include "app/services/globals.h"
#include "app/mainwindow/orvixapp.h"
#include "app/mainwindow/orvixdlg.h"
#include "app/files/stateinifile.h"
#include "ui/softkeynav.h"
#include "ui/vkeys.h"

namespace
{
constexpr int kVkTab = 9;
constexpr int kVkReturn = 13;
constexpr int kVkEscape = 27;

bool Shown(const QWidget* w)
{
    return w && w->isVisible();
}

bool Inside(const QObject* watched, const QWidget* w)
{
    for (const QObject* o = watched; o; o = o->parent())
        if (o == w)
            return true;
    return false;
}

// Hands an event to a pop-up: one aimed inside it is delivered as usual; a
// key aimed elsewhere is sent to its focus widget instead.
bool Forward(QWidget* target, QObject* watched, QEvent* event)
{
    if (Inside(watched, target))
        return false;
    if (event->type() == QEvent::KeyPress)
    {
        QWidget* to = target->focusWidget() ? target->focusWidget() : target;
        auto* key = static_cast<QKeyEvent*>(event);
        QKeyEvent copy(key->type(), key->key(), key->modifiers(), key->text(), key->isAutoRepeat(), key->count());
        QCoreApplication::sendEvent(to, &copy);
        return true;
    }
    return false;
}

// The same key as Tab (the pop-ups move between their fields with it).
bool ForwardAsTab(QWidget* target, QObject* watched)
{
    QWidget* to = target->focusWidget() ? target->focusWidget() : target;
    if (Inside(watched, target) && watched != to)
        to = qobject_cast<QWidget*>(watched);
    QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
    QCoreApplication::sendEvent(to, &tab);
    return true;
}

bool TitleWindowOpen()
{
    const QString base = QString::fromStdString(InstrumentTitleBase);
    const QString help = QString::fromStdString(CStateIniFile::LoadResString(460));
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && (w->windowTitle() == base || w->windowTitle() == help))
            return true;
    return false;
}
} // namespace

std::function<bool(int)>& CInputRouter::DispatchKey()
{
    static std::function<bool(int)> dispatch = [](int code) { return CSoftKeyNav::Instance().DispatchKey(code); };
    return dispatch;
}

int CInputRouter::VirtualKey(const QKeyEvent* event)
{
    return VkFromQtKey(event);
}

bool CInputRouter::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if (type == QEvent::NonClientAreaMouseButtonDblClick)
        return true;
    const bool key = type == QEvent::KeyPress;
    const bool press = type == QEvent::MouseButtonPress;
    const bool dblClick = type == QEvent::MouseButtonDblClick;
    if (!key && !press && !dblClick && type != QEvent::MouseButtonRelease)
        return QObject::eventFilter(watched, event);
    // Mouse routing is about the left button.
    if (!key && static_cast<QMouseEvent*>(event)->button() != Qt::LeftButton)
        return QObject::eventFilter(watched, event);

    SetUserInputFlag(1);
    COrvixDlg* dlg = m_dlg ? m_dlg : theApp.MainWindow();
    if (!dlg || dlg->IsShutDown())
        return QObject::eventFilter(watched, event);
    if (!dlg->IsTopMost())
        dlg->MarkReactivatePending();
    // A modal box runs its own keys, as the system's boxes do.
    if (QApplication::activeModalWidget())
        return QObject::eventFilter(watched, event);

    const int vk = key ? VirtualKey(static_cast<QKeyEvent*>(event)) : 0;
    if (QWidget* text = dlg->Child(ChildWindow::StringInput); Shown(text) && (key || press || dblClick))
        return Forward(text, watched, event);
    auto dispatch = [](int code) {
        if (DispatchKey())
            DispatchKey()(code);
        return true;
    };
    if (key && COrvixApp::IsShortcutKey(unsigned(vk)))
        return dispatch(vk);
    if (!press)
    {
        if (QWidget* t = dlg->Child(ChildWindow::LimitTable); Shown(t) && t->hasFocus())
            return Forward(t, watched, event);
        if (QWidget* t = dlg->Child(ChildWindow::RippleTable); Shown(t) && t->hasFocus())
            return Forward(t, watched, event);
        if (QWidget* p = dlg->Panel(PanelClass::CDlgSweepSetup_SegTable); Shown(p))
            if (QWidget* t = dlg->Child(ChildWindow::SegmentTable))
                return Forward(t, watched, event);
    }
    if (key && vk != kVkReturn && vk != kVkEscape && TitleWindowOpen())
        return true;
    if (QWidget* files = dlg->Child(ChildWindow::FileManager); Shown(files))
    {
        if (press || dblClick)
        {
            if (Inside(watched, files))
                return false;
            files->setFocus();
            return true;
        }
        if (key && (vk == 37 || vk == 39))
            return ForwardAsTab(files, watched);
        return Forward(files, watched, event);
    }
    if (Shown(dlg->Child(ChildWindow::CalProgress)))
        return true;
    if (key)
    {
        QWidget* bar = dlg->Child(ChildWindow::InputBar);
        if (!Shown(bar))
            return dispatch(vk);
        return Forward(bar, watched, event);
    }
    (void)kVkTab;
    return QObject::eventFilter(watched, event);
}
