/*
 * Runs a column of soft keys: lists them, splits them into at most three pages by height, and
 * tracks which key is current. A bound key has a control number, so its click reaches OnCommand
 * and from there the handler stored for that number, while key presses are caught in eventFilter
 * or keyPressEvent and passed to CSoftKeyNav. ShowPage works the page table out again before it
 * places anything. SetFocusItem focuses a soft key only when it is the current one, so the
 * selection has to be set first.
 */
#include "ui/basedlg.h"

#include <QApplication>
#include <QCursor>
#include <QKeyEvent>
#include <QPainter>
#include <algorithm>
#include <mutex>
#include <numeric>
#include <utility>

#include "ui/softkeynav.h"
#include "ui/vkeys.h"

namespace
{
// The pages that exist, in the order they were made. Pages come and go on the
// user-interface thread; LatestPage may be asked from any thread.
std::mutex g_pagesLock;
std::vector<CBaseDlg*> g_pages;
} // namespace

// Keys that all fit need one page; otherwise a page gives up 34 pixels for each page key it shows.
// At a client height of 600, a is 543: nine plain keys (504) make one page, ten (560) make {0, 8}
// and {1, 9}, and twenty (1120) make {0, 8}, {9, 16} and {17, 19}.
std::vector<std::pair<int, int>> ComputePageTable(int clientHeight, const std::vector<bool>& separators)
{
    const int n = int(separators.size());
    if (n == 0)
        return {};
    auto height = [&](int i) { return separators[size_t(i)] ? kSeparatorHeight : kKeyHeight; };
    int total = 0;
    for (int i = 0; i < n; ++i)
        total += height(i);
    const int a = clientHeight - 57;
    if (total < a)
        return {{0, n - 1}};

    // Last key of a page that starts at `from` and has `room` pixels; a page
    // always holds at least its first key, so paging never stalls.
    auto fillForward = [&](int from, int room)
    {
        int run = 0;
        int k = from;
        while (k < n && run + height(k) <= room)
            run += height(k++);
        return std::max(k - 1, from);
    };

    // Two pages have a - 34 pixels each, and the limit is both together less one key: 2 * (a - 34)
    // - 56 is 2 * a - 124. The first page leaves fewer than 56 pixels unused, so below this limit
    // the rest fits on a page filled from the back and no key falls between the two.
    if (total < 2 * a - 124)
    {
        const int last0 = fillForward(0, a - kPageKeyHeight);
        // The second page is filled from the back and never holds key 0.
        int run = 0;
        int k = n - 1;
        while (k >= 1 && run + height(k) <= a - kPageKeyHeight)
            run += height(k--);
        const int first1 = std::min(k + 1, n - 1);
        return {{0, last0}, {first1, n - 1}};
    }

    const int last0 = fillForward(0, a - kPageKeyHeight);
    if (last0 >= n - 1)
        return {{0, n - 1}};
    const int first1 = last0 + 1;
    const int last1 = fillForward(first1, a - 2 * kPageKeyHeight);
    if (last1 >= n - 1)
        return {{0, last0}, {first1, n - 1}};
    return {{0, last0}, {first1, last1}, {last1 + 1, n - 1}};
}

CBaseDlg::CBaseDlg(QWidget* parent) : QWidget(parent), m_upKey(this), m_downKey(this)
{
    {
        const std::lock_guard<std::mutex> lock(g_pagesLock);
        g_pages.push_back(this);
    }
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::StrongFocus);
    m_upKey.SetCaption("UP");
    m_upKey.SetControlId(kUpKeyId);
    m_upKey.setGeometry(1, 56, kKeyWidth, kPageKeyHeight);
    m_upKey.SetStyle(kUpKeyStyle);
    m_upKey.hide();
    m_downKey.SetCaption("Down");
    m_downKey.SetControlId(kDownKeyId);
    m_downKey.setGeometry(1, 90, kKeyWidth, kPageKeyHeight);
    m_downKey.SetStyle(kDownKeyStyle);
    m_downKey.hide();
    Watch(&m_upKey);
    Watch(&m_downKey);
    // A click and a call of OnCommand with the same number run the same handler. The page keys are
    // watched but not listed, so they never become the current key.
    SetCommandHandler(kUpKeyId, [this] { OnUpKey(); });
    SetCommandHandler(kDownKeyId, [this] { OnDownKey(); });
    connect(&m_upKey, &QAbstractButton::clicked, this, [this] { OnCommand(kUpKeyId); });
    connect(&m_downKey, &QAbstractButton::clicked, this, [this] { OnCommand(kDownKeyId); });
}

CBaseDlg::~CBaseDlg()
{
    const std::lock_guard<std::mutex> lock(g_pagesLock);
    g_pages.erase(std::remove(g_pages.begin(), g_pages.end(), this), g_pages.end());
}

CBaseDlg* CBaseDlg::LatestPage(bool (*match)(const CBaseDlg* page))
{
    // The lock is held while match runs, and one thread cannot take a std::mutex twice: match must
    // not make or destroy a page or call LatestPage.
    const std::lock_guard<std::mutex> lock(g_pagesLock);
    for (auto it = g_pages.rbegin(); it != g_pages.rend(); ++it)
        if (match(*it))
            return *it;
    return nullptr;
}

void CBaseDlg::Watch(QWidget* key)
{
    key->installEventFilter(this);
}

void CBaseDlg::ConnectKey(CSkinBtn& key, int controlId, std::function<void()> handler)
{
    if (key.parentWidget() != this)
        key.setParent(this);
    key.SetControlId(controlId);
    if (handler)
        SetCommandHandler(controlId, std::move(handler));
    // One click connection per key, however often it is bound.
    DisconnectKey(key);
    m_clicks[&key] =
        connect(&key, &QAbstractButton::clicked, this, [this, controlId] { OnCommand(controlId); });
    // DisconnectKey above also took the event filter off, so it has to be put back here.
    Watch(&key);
}

void CBaseDlg::DisconnectKey(CSkinBtn& key)
{
    if (const auto it = m_clicks.find(&key); it != m_clicks.end())
    {
        disconnect(it->second);
        m_clicks.erase(it);
    }
    key.removeEventFilter(this);
}

void CBaseDlg::BindKey(CSkinBtn& key, int controlId, int style, std::function<void()> handler)
{
    if (style != 0)
        key.SetStyle(style);
    ConnectKey(key, controlId, std::move(handler));
    if (style != 0)
    {
        // GetItemCount is read before the key joins the list, so it is the key's own index: the
        // third key gets 56 + 56 * 2 = 168. LayoutKeys sets the final place when the key's page is
        // shown.
        key.setGeometry(1, 56 + kKeyHeight * GetItemCount(), kKeyWidth,
                        style == kSeparatorStyle ? kSeparatorHeight : kKeyHeight);
        AddSoftkey(&key);
    }
}

void CBaseDlg::BindTitleKey(CSkinBtn& key, int controlId, std::function<void()> handler, int style)
{
    // The real style goes on after this call, because a style other than 0 here would add the
    // title key to the navigation list and place it in the column.
    BindKey(key, controlId, int(KeyStyle::None), std::move(handler));
    key.setGeometry(1, 0, kKeyWidth, kKeyHeight);
    key.SetStyle(style);
    key.SetTextColor(QColor(255, 255, 255));
    key.show();
}

void CBaseDlg::SetCommandHandler(int controlId, std::function<void()> handler)
{
    m_handlers[controlId] = std::move(handler);
}

bool CBaseDlg::OnCommand(int controlId)
{
    const auto it = m_handlers.find(controlId);
    if (it == m_handlers.end() || !it->second)
        return false;
    // The handler may replace itself; run a copy.
    const auto handler = it->second;
    handler();
    return true;
}

void CBaseDlg::AddSoftkey(CSkinBtn* key)
{
    m_keys.AddKey(key);
}

// Checks the range alone: the caller has to test first whether the key is usable, and neither the
// page shown nor the focus changes here.
bool CBaseDlg::SetCurSel(int i)
{
    if (i < 0 || i >= GetItemCount())
        return false;
    m_curSel = i;
    return true;
}

int CBaseDlg::GetItemStyle(int i) const
{
    const CSkinBtn* key = m_keys.GetKey(i);
    return key ? key->GetStyle() : 0;
}

// GetKey gives null outside the list, so an index of -1 counts as disabled and never as
// selectable. The searches below rely on this when they start from no key.
bool CBaseDlg::IsItemEnabled(int i) const
{
    const CSkinBtn* key = m_keys.GetKey(i);
    return key && key->isEnabled();
}

bool CBaseDlg::IsItemWithdrawn(int i) const
{
    const CSkinBtn* key = m_keys.GetKey(i);
    return key && key->IsWithdrawn();
}

bool CBaseDlg::SelectUsableKey(int i)
{
    if (!IsItemSelectable(i))
        i = m_curSel;
    // i trails the loop by one step, so the result needs the check after it: with only key 2
    // usable, i takes 0, 1 and 2, and the next test ends the loop.
    for (int k = 0; k < GetItemCount() && !IsItemSelectable(i); ++k)
        i = k;
    if (!IsItemSelectable(i))
        return false;
    SetCurSel(i);
    ShowPageOfKey(i);
    SetFocusItem(i);
    return true;
}

void CBaseDlg::ShowPageOfKey(int i)
{
    // This empty range stands when there are no pages. Pages may overlap, and a key on the shown
    // page keeps that page: with {0, 8} and {1, 9}, only key 0 or 9 can cause a change.
    int first = 0;
    int last = -1;
    GetPageRange(m_curPage, first, last);
    for (int p = 0; p < GetPageCount() && (i < first || i > last); ++p)
    {
        int pageFirst = 0;
        int pageLast = -1;
        GetPageRange(p, pageFirst, pageLast);
        if (i >= pageFirst && i <= pageLast)
        {
            SetPage(p);
            first = pageFirst;
            last = pageLast;
        }
    }
}

int CBaseDlg::ClickItem(int i)
{
    CSkinBtn* key = m_keys.GetKey(i);
    if (!key || !key->isEnabled() || IsItemWithdrawn(i))
        return 0;
    key->OnReflectedClick();
    return OnCommand(key->GetControlId()) ? 1 : 0;
}

void CBaseDlg::SetFocusItem(int i, int w)
{
    if (w == kUpKeyStyle)
    {
        m_upKey.setFocus();
        return;
    }
    if (w == kDownKeyStyle)
    {
        m_downKey.setFocus();
        return;
    }
    if (i == -1)
    {
        for (int k = 0; k < GetItemCount(); ++k)
        {
            if (IsItemSelectable(k))
            {
                i = k;
                break;
            }
        }
    }
    // Without the test for i >= 0, a search that found nothing would match a panel with no current
    // key, as both are -1.
    if (i >= 0 && i == m_curSel)
        if (CSkinBtn* key = m_keys.GetKey(i))
            key->setFocus();
}

void CBaseDlg::RelistSoftkeys(const std::vector<CSkinBtn*>& keys)
{
    // Taken before the list changes: the current key is kept by address since its index may differ
    // afterwards, and the focus is looked up now because hiding a focused key moves it.
    CSkinBtn* const current = m_keys.GetKey(m_curSel);
    const QWidget* focus = QApplication::focusWidget();
    const bool focusHere = focus && (focus == this || isAncestorOf(focus));
    std::vector<CSkinBtn*> before;
    for (int i = 0; i < GetItemCount(); ++i)
        before.push_back(m_keys.GetKey(i));
    auto listed = [](const std::vector<CSkinBtn*>& list, const CSkinBtn* key)
    { return std::find(list.begin(), list.end(), key) != list.end(); };
    // No key hands the selection on while the list changes under it.
    const bool showing = std::exchange(m_showing, true);
    for (CSkinBtn* key : before)
        if (!listed(keys, key))
            key->hide();
    m_keys.Clear();
    for (CSkinBtn* key : keys)
    {
        if (!listed(before, key))
        {
            key->show();
            key->ShowOnPage(false);
        }
        key->setGeometry(1, 56 + kKeyHeight * GetItemCount(), kKeyWidth,
                         key->GetStyle() == kSeparatorStyle ? kSeparatorHeight : kKeyHeight);
        AddSoftkey(key);
    }
    // Put back rather than cleared, since a relisting from within showEvent's RefreshKeys still
    // needs the flag set. The focus mark is dropped because the hides above may have set it.
    m_showing = showing;
    m_focusLeftDisabledKey = false;
    m_pages.clear();
    m_curPage = 0;
    m_curSel = -1;
    if (!isVisible())
        return;
    ShowPage(0);
    int i = FindKeyIndex(current);
    for (int k = 0; k < GetItemCount() && !IsItemSelectable(i); ++k)
        i = k;
    if (!IsItemSelectable(i))
        return;
    SetCurSel(i);
    ShowPageOfKey(i);
    if (focusHere)
        SetFocusItem(i);
}

int CBaseDlg::ComputePages()
{
    std::vector<bool> separators;
    separators.reserve(size_t(GetItemCount()));
    for (int i = 0; i < GetItemCount(); ++i)
        separators.push_back(GetItemStyle(i) == kSeparatorStyle);
    m_pages = ComputePageTable(height(), separators);
    return int(m_pages.size());
}

// Returns the y below the last key placed, where LayoutPage puts the Down key. From y = 56, a key,
// a separator and a key end at 56 + 56 + 3 + 56 = 171.
int CBaseDlg::LayoutKeys(int first, int last, int y)
{
    for (int i = first; i <= last; ++i)
    {
        CSkinBtn* key = m_keys.GetKey(i);
        if (!key)
            continue;
        const int h = key->GetStyle() == kSeparatorStyle ? kSeparatorHeight : kKeyHeight;
        key->setGeometry(1, y, kKeyWidth, h);
        key->ShowOnPage(true);
        y += h;
    }
    return y;
}

// Leaves m_curPage to its callers. All keys go off first and LayoutPage puts those of page p back,
// so nothing needs to know which page was showing.
void CBaseDlg::ShowPage(int p)
{
    const int n = ComputePages();
    if (n == 0)
        return;
    for (int i = 0; i < GetItemCount(); ++i)
        m_keys.GetKey(i)->ShowOnPage(false);
    m_upKey.hide();
    m_downKey.hide();
    LayoutPage(p, n);
}

void CBaseDlg::LayoutPage(int p, int n)
{
    if (p == 0)
    {
        const int y = LayoutKeys(m_pages[0].first, m_pages[0].second, 56);
        if (n > 1)
        {
            m_downKey.setGeometry(1, y, kKeyWidth, kPageKeyHeight);
            m_downKey.show();
        }
    }
    else if (p == 1 && n > 1)
    {
        m_upKey.setGeometry(1, 56, kKeyWidth, kPageKeyHeight);
        m_upKey.show();
        const int y = LayoutKeys(m_pages[1].first, m_pages[1].second, 90);
        if (n > 2)
        {
            m_downKey.setGeometry(1, y, kKeyWidth, kPageKeyHeight);
            m_downKey.show();
        }
    }
    else if (p == 2 && n > 2)
    {
        m_upKey.setGeometry(1, 56, kKeyWidth, kPageKeyHeight);
        m_upKey.show();
        LayoutKeys(m_pages[2].first, m_pages[2].second, 90);
    }
}

void CBaseDlg::SetPage(int p)
{
    if (m_pages.empty() || p < 0 || p >= GetPageCount() || p == m_curPage)
        return;
    m_curPage = p;
    ShowPage(p);
}

// Leaves first and last untouched for a page that does not exist, so callers set them beforehand.
void CBaseDlg::GetPageRange(int p, int& first, int& last) const
{
    if (p < 0 || p >= GetPageCount())
        return;
    first = m_pages[size_t(p)].first;
    last = m_pages[size_t(p)].second;
}

void CBaseDlg::RefreshButton(CSkinBtn& key, int wanted)
{
    if (key.GetStyle() == kTwoStateStyle && key.GetState() != wanted)
        key.ToggleState();
}

void CBaseDlg::OnDownKey()
{
    if (m_curPage >= GetPageCount() - 1)
        return;
    ++m_curPage;
    ShowPage(m_curPage);
    int first = 0;
    int last = 0;
    GetPageRange(m_curPage, first, last);
    // The selection lands at the near end of the new page. With {0, 8} and {1, 9}, Down goes to
    // key 1 and OnUpKey back to key 8, if they are usable.
    for (int i = first; i < GetItemCount(); ++i)
    {
        if (IsItemSelectable(i))
        {
            SetCurSel(i);
            SetFocusItem(i);
            return;
        }
    }
}

void CBaseDlg::OnUpKey()
{
    if (m_curPage <= 0)
        return;
    --m_curPage;
    ShowPage(m_curPage);
    int first = 0;
    int last = 0;
    GetPageRange(m_curPage, first, last);
    for (int i = last; i >= 0; --i)
    {
        if (IsItemSelectable(i))
        {
            SetCurSel(i);
            SetFocusItem(i);
            return;
        }
    }
}

void CBaseDlg::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), QColor(160, 160, 160));
}

void CBaseDlg::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (GetItemCount() > 0 && m_keys.GetKey(0))
    {
        // ShowPage rebuilds the page table for the new height but leaves m_curPage; SetPage then
        // brings that to 0 as well when another page was showing.
        ShowPage(0);
        SetPage(0);
    }
}

void CBaseDlg::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // While the flag is set, a key that RefreshKeys disables or hides does not move the selection;
    // the key is chosen below, once all states are known.
    m_showing = true;
    RefreshKeys();
    m_showing = false;
    if (m_pages.empty())
        ShowPage(m_curPage);
    int i = m_curSel < 0 ? 0 : m_curSel;
    if (!IsItemSelectable(i))
    {
        i = -1;
        for (int k = 0; k < GetItemCount(); ++k)
        {
            if (IsItemSelectable(k))
            {
                i = k;
                break;
            }
        }
        if (i < 0)
            return;
        int first = 0;
        int last = 0;
        GetPageRange(0, first, last);
        if (i > last)
            SetPage(1);
    }
    SetCurSel(i);
    SetFocusItem(i);
}

void CBaseDlg::keyPressEvent(QKeyEvent* event)
{
    CSoftKeyNav::Instance().DispatchKey(VkFromQtKey(event));
    event->accept();
}

bool CBaseDlg::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress || event->type() == QEvent::ShortcutOverride)
    {
        // ShortcutOverride comes ahead of the key press; accepting it makes Qt deliver the key as
        // a press and not as a shortcut. The dispatch waits for the press, or the key would count
        // twice. Returning true for the press keeps the button from acting on it too.
        if (event->type() == QEvent::KeyPress)
            CSoftKeyNav::Instance().DispatchKey(VkFromQtKey(static_cast<QKeyEvent*>(event)));
        event->accept();
        return event->type() == QEvent::KeyPress;
    }
    // The pressed key becomes current before the button sees the press, so its click handler
    // already finds it selected.
    if (event->type() == QEvent::MouseButtonPress)
        SelectKeyUnderCursor(qobject_cast<QWidget*>(watched));
    // Disabling a focused widget moves the focus to the next one in the
    // window's focus chain before the widget hears of the change.
    if (event->type() == QEvent::FocusOut)
    {
        if (const auto* key = qobject_cast<const QWidget*>(watched); key && !key->isEnabled())
            m_focusLeftDisabledKey = true;
        else if (const auto* soft = qobject_cast<const CSkinBtn*>(watched);
                 soft && soft->IsWithdrawn() && FindKeyIndex(soft) >= 0)
            m_focusLeftDisabledKey = true;
    }
    if (event->type() == QEvent::EnabledChange)
        if (const auto* key = qobject_cast<const CSkinBtn*>(watched); key && !key->isEnabled())
            LeaveDisabledKey(FindKeyIndex(key));
    // A soft key the page took out hands the selection on, as a greyed one.
    if (event->type() == QEvent::HideToParent)
        if (const auto* key = qobject_cast<const CSkinBtn*>(watched); key && key->IsWithdrawn())
            if (const int i = FindKeyIndex(key); i >= 0)
                LeaveDisabledKey(i);
    return QWidget::eventFilter(watched, event);
}

void CBaseDlg::LeaveDisabledKey(int i)
{
    // The mark is taken and cleared ahead of the early returns, so it cannot be carried over to
    // another key's change.
    const bool hadFocus = std::exchange(m_focusLeftDisabledKey, false);
    // A panel disabled as a whole disables its keys with it: nothing to leave.
    // A panel out of sight, or coming into sight, chooses its key as it is
    // shown (showEvent).
    if (i < 0 || !isEnabled() || !isVisible() || m_showing)
        return;
    if (i == m_curSel)
    {
        int next = -1;
        // With keys 1, 3 and 5 usable and 3 current, disabling 3 picks 5; disabling 5 after that
        // picks 1, since nothing usable follows.
        for (int k = i + 1; k < GetItemCount() && next < 0; ++k)
            if (IsItemSelectable(k))
                next = k;
        for (int k = i - 1; k >= 0 && next < 0; --k)
            if (IsItemSelectable(k))
                next = k;
        if (next < 0)
            return;
        m_curSel = next;
        ShowPageOfKey(next);
    }
    // Qt gave the focus to whatever follows in the window's focus chain, or
    // to nothing when the window is not active: it belongs to the current key.
    const QWidget* focus = window()->focusWidget();
    // The focus is left alone when it sits elsewhere in the window and the disabled key did not
    // have it.
    const bool focusHere = hadFocus || !focus || isAncestorOf(focus);
    if (focusHere && IsItemSelectable(m_curSel))
        SetFocusItem(m_curSel);
}

bool CBaseDlg::SelectKeyUnderCursor(QWidget* under)
{
    if (!under)
        under = QApplication::widgetAt(QCursor::pos());
    auto* key = qobject_cast<CSkinBtn*>(under);
    if (!key || !key->isEnabled())
        return false;
    const int i = FindKeyIndex(key);
    if (!IsItemSelectable(i))
        return false;
    SetCurSel(i);
    SetFocusItem(i);
    return true;
}

int CBaseDlg::FindKeyIndex(const QWidget* key) const
{
    for (int i = 0; i < GetItemCount(); ++i)
        if (m_keys.GetKey(i) == key)
            return i;
    return -1;
}
