#include "app/mainwindow/inputrouter.h"

#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <memory>

#include "app/mainwindow/mainwindow.h"
#include "app/mainwindow/orvixapp.h"
#include "core/globals.h"
#include "core/stateinifile.h"
#include "menus/calibration/dlgcalkit.h"
#include "menus/common/pages.h"
#include "menus/system/dlgfreqoffset.h"
#include "menus/system/dlgsystem.h"
#include "ui/controlids.h"
#include "ui/dlginput.h"
#include "ui/itemeditwnd.h"
#include "ui/returnrules.h"
#include "ui/softkeynav.h"
#include "ui/soliddlg.h"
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

// The key the router is delivering into a pop-up, and that pop-up. Qt hands
// a key its receiver leaves unused on to the receiver's parents; once it is
// out of the pop-up it is back in the main window, where routing it again
// would hand it to the pop-up without end.
struct Delivery
{
    const QEvent* event = nullptr;
    const QWidget* target = nullptr;
};
Delivery g_delivery;

// Sends the key to `to` inside `target` and sees it through: a key the
// pop-up has no use for ends at its edge.
bool Deliver(QWidget* target, QWidget* to, QKeyEvent& key)
{
    const Delivery outer = g_delivery;
    g_delivery = {&key, target};
    QCoreApplication::sendEvent(to, &key);
    g_delivery = outer;
    return true;
}

// Hands an event to a pop-up: a key goes to the widget it was aimed at
// inside the pop-up, else to the pop-up's focus widget; mouse events aimed
// inside it are delivered as usual.
bool Forward(QWidget* target, QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress)
        return false;
    QWidget* to = target->focusWidget() ? target->focusWidget() : target;
    if (auto* aimed = qobject_cast<QWidget*>(watched); aimed && Inside(aimed, target))
        to = aimed;
    std::unique_ptr<QKeyEvent> copy(static_cast<QKeyEvent*>(event)->clone());
    return Deliver(target, to, *copy);
}

// The same key as Tab (the pop-ups move between their fields with it).
bool ForwardAsTab(QWidget* target, QObject* watched)
{
    QWidget* to = target->focusWidget() ? target->focusWidget() : target;
    if (auto* aimed = qobject_cast<QWidget*>(watched); aimed && Inside(aimed, target))
        to = aimed;
    QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
    return Deliver(target, to, tab);
}

// The docked table that takes the keys: the limit or the ripple table while
// the focus is in it (on its list or in the editor of a cell), the segment
// table while its page is shown.
QWidget* KeyTable(CMainWindow* dlg)
{
    for (ChildWindow table : {ChildWindow::LimitTable, ChildWindow::RippleTable})
        if (QWidget* t = dlg->Child(table); Shown(t) && Inside(QApplication::focusWidget(), t))
            return t;
    if (Shown(dlg->Panel(PanelClass::CDlgSweepSetup_SegTable)))
        return dlg->Child(ChildWindow::SegmentTable);
    // After Select CalKit the Cal Kit menu's keys are the kit table's.
    if (const auto* kits = Pages::Find<CDlgCalibration_CalKit>(); Shown(kits) && kits->IsTableActive())
        if (QWidget* t = dlg->Child(ChildWindow::CalKitTable); Shown(t))
            return t;
    return nullptr;
}

// The limit or ripple table while it is the editing target and has the
// focus, the segment table while its page edits it: its Esc leaves the
// table, not the page.
bool EditingTable(CMainWindow* dlg)
{
    for (ChildWindow table : {ChildWindow::LimitTable, ChildWindow::RippleTable})
        if (auto* t = qobject_cast<CTableStrip*>(dlg->Child(table));
            Shown(t) && t->IsActive() && Inside(QApplication::focusWidget(), t))
            return true;
    auto* segments = qobject_cast<CTableStrip*>(dlg->Child(ChildWindow::SegmentTable));
    return Shown(segments) && segments->IsActive() && Shown(dlg->Panel(PanelClass::CDlgSweepSetup_SegTable));
}

// A value being typed in a table cell's editor.
bool CellEntryOpen(CMainWindow* dlg)
{
    if (QWidget* table = KeyTable(dlg))
        for (const CItemEditWnd* editor : table->findChildren<CItemEditWnd*>())
            if (editor->isVisible())
                return true;
    return false;
}

// The entry bar with digits the user typed into it since it opened.
bool BarHoldsTypedText(CMainWindow* dlg)
{
    const auto* bar = qobject_cast<const CDlgInput*>(dlg->Child(ChildWindow::InputBar));
    return bar && bar->HoldsTypedText();
}

// A value being typed: in the entry bar or in a table cell's editor.
bool EntryOpen(CMainWindow* dlg)
{
    return Shown(dlg->Child(ChildWindow::InputBar)) || CellEntryOpen(dlg);
}

bool TitleWindowOpen()
{
    const QString base = QString::fromStdString(InstrumentTitleBase);
    const QString help = QString::fromStdString(CStateIniFile::LoadResString(StringId::Help));
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && (w->windowTitle() == base || w->windowTitle() == help))
            return true;
    return false;
}
} // namespace

std::function<bool(int)>& CInputRouter::DispatchKey()
{
    static std::function<bool(int)> dispatch = [](int code)
    { return CSoftKeyNav::Instance().DispatchKey(code); };
    return dispatch;
}

int CInputRouter::VirtualKey(const QKeyEvent* event)
{
    return VkFromQtKey(event);
}

namespace
{
// Without a window manager nobody gives the keys back when a box or dialog
// of ours closes: the window system hands the focus to its root window, and
// every key is lost until a click. So when the window that has the keys
// closes, the window under it (its parent's, else the main window) takes
// them, as a window manager would see to. Where something else has taken the
// keys meanwhile, nothing changes.
void GiveKeysBackOnClose(QWidget* closing, CMainWindow* main)
{
    const bool hadKeys =
        closing->isActiveWindow() ||
        (closing->windowHandle() && QGuiApplication::focusWindow() == closing->windowHandle());
    if (!hadKeys || closing == main)
        return;
    QPointer<QWidget> under = closing->parentWidget() ? closing->parentWidget()->window() : nullptr;
    QPointer<QWidget> fallback = main;
    QTimer::singleShot(0,
                       [under, fallback]
                       {
                           // The closed window may still count as active until
                           // the window system's word on the focus arrives.
                           const QWidget* active = QApplication::activeWindow();
                           if ((active && active->isVisible()) || QApplication::activePopupWidget())
                               return;
                           QWidget* to = under && under->isVisible() ? under.data() : nullptr;
                           if (!to)
                               to = QApplication::activeModalWidget();
                           if (!to)
                               to = fallback.data();
                           if (to && to->isVisible())
                               to->activateWindow();
                       });
}
} // namespace

bool CInputRouter::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if (type == QEvent::Hide && watched->isWidgetType() && static_cast<QWidget*>(watched)->isWindow())
        GiveKeysBackOnClose(static_cast<QWidget*>(watched), m_dlg ? m_dlg : theApp.MainWindow());
    if (type == QEvent::NonClientAreaMouseButtonDblClick)
        return true;
    if (event == g_delivery.event)
        return !Inside(watched, g_delivery.target);
    const bool key = type == QEvent::KeyPress;
    const bool press = type == QEvent::MouseButtonPress;
    const bool dblClick = type == QEvent::MouseButtonDblClick;
    if (!key && !press && !dblClick && type != QEvent::MouseButtonRelease)
        return QObject::eventFilter(watched, event);
    // Mouse routing is about the left button.
    if (!key && static_cast<QMouseEvent*>(event)->button() != Qt::LeftButton)
        return QObject::eventFilter(watched, event);

    SetUserInputFlag(1);
    CMainWindow* dlg = m_dlg ? m_dlg : theApp.MainWindow();
    if (!dlg || dlg->IsShutDown())
        return QObject::eventFilter(watched, event);
    if (!dlg->IsTopMost())
        dlg->MarkReactivatePending();
    // A modal box runs its own keys, as the system's boxes do.
    if (QApplication::activeModalWidget())
        return QObject::eventFilter(watched, event);
    // So does an open menu of the menu bar: Esc closes it, the arrows walk it.
    if (key && qobject_cast<QMenu*>(QApplication::activePopupWidget()))
        return QObject::eventFilter(watched, event);

    const int vk = key ? VirtualKey(static_cast<QKeyEvent*>(event)) : 0;
    if (QWidget* text = dlg->Child(ChildWindow::StringInput); Shown(text) && (key || press || dblClick))
        return Forward(text, watched, event);
    auto dispatch = [](int code)
    {
        if (DispatchKey())
            DispatchKey()(code);
        return true;
    };
    // Esc cancels an open entry, then leaves an edited table, before it is
    // the navigation's Back.
    const bool cancelsEntry = key && vk == kVkEscape && (EntryOpen(dlg) || EditingTable(dlg));
    // Esc closes the file manager, as its Exit key does; the page that opened
    // it stays, with the key that opened it current.
    if (QWidget* files = dlg->Child(ChildWindow::FileManager); key && vk == kVkEscape && Shown(files))
    {
        files->hide();
        if (auto* system = Pages::Find<CDlgSystem>(); system && system->isVisible())
            FocusPageKey(system, int(ControlId::FileManage));
        return true;
    }
    // A letter typed into an open cell is the cell's: it takes the unit
    // letters and ignores the others. As a menu shortcut it would drop the
    // cell's value and send the digits typed after it into the entry that
    // the shortcut opens ("2e5" and Enter set the Center to 5 Hz).
    // So is a letter typed after digits in the entry bar: the bar refuses
    // it ("1.5e9" typed for the Start would confirm 1.5 Hz and set the
    // Center to 9 Hz). A letter pressed before any digit is the page key.
    const bool letter = key && vk >= 'A' && vk <= 'Z';
    const bool entryLetter = letter && (CellEntryOpen(dlg) || BarHoldsTypedText(dlg));
    if (key && COrvixApp::IsShortcutKey(unsigned(vk)) && !cancelsEntry && !entryLetter)
        return dispatch(vk);
    if (!press)
        if (QWidget* table = KeyTable(dlg))
            return Forward(table, watched, event);
    // The frequency-offset editor takes the keys while its page says so.
    if (QWidget* offsets = dlg->Child(ChildWindow::FreqOffsetEditor); key && Shown(offsets))
        if (const auto* page = Pages::Find<CDlgSweepSetup_FreqOffSet>(); page && page->IsEditorShown())
            return Forward(offsets, watched, event);
    if (key && vk != kVkReturn && vk != kVkEscape && TitleWindowOpen())
        return true;
    if (QWidget* files = dlg->Child(ChildWindow::FileManager); Shown(files))
    {
        if (press || dblClick)
        {
            // Where the press lies decides, not who sees it first: the main
            // window's own window sees every press before the widget under it.
            const QPoint at =
                files->mapFromGlobal(static_cast<QMouseEvent*>(event)->globalPosition().toPoint());
            if (files->rect().contains(at))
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
