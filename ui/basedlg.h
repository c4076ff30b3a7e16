#pragma once

// The soft-key panel: the base of every menu page in the right-hand column.
//
// A page is a key table: it derives from CKeyTablePage, whose header
// (ui/keytablepage.h) shows the smallest complete page. BindKey and
// BindTitleKey below are what that base builds the keys with.
//
// The main window creates each page once at start-up with no parent window
// (or its own), hides it (the main menu stays shown), appends it to its panel
// list (CSoftKeyHost::AddPanel) and sets its parent panel. Every key press on
// a page goes to CSoftKeyNav::DispatchKey; pages do not handle keys
// themselves.

#include <QWidget>
#include <functional>
#include <map>
#include <utility>
#include <vector>

#include "ui/controlids.h"
#include "ui/skinbtn.h"

// Control numbers of the page keys and of every page's title key.
constexpr int kUpKeyId = int(ControlId::PageUp);
constexpr int kDownKeyId = int(ControlId::PageDown);
constexpr int kTitleKeyId = int(ControlId::Title);
// No key to make current: the control number of a key not bound to one.
constexpr int kNoKeyId = 0;

// Styles with a role in navigation.
constexpr int kSeparatorStyle = static_cast<int>(KeyStyle::Separator);
constexpr int kTwoStateStyle = static_cast<int>(KeyStyle::TwoState);
constexpr int kUpKeyStyle = static_cast<int>(KeyStyle::PageUp);
constexpr int kDownKeyStyle = static_cast<int>(KeyStyle::PageDown);

// Geometry of the column.
constexpr int kKeyHeight = 56;
constexpr int kSeparatorHeight = 3;
constexpr int kPageKeyHeight = 34;
constexpr int kKeyWidth = 150;

// The soft keys of a panel in navigation order.
class CFlip
{
  public:
    virtual ~CFlip() = default;
    void AddKey(CSkinBtn* key) { m_keys.push_back(key); }
    void Clear() { m_keys.clear(); }
    CSkinBtn* GetKey(int i) const { return i >= 0 && i < GetKeyCount() ? m_keys[size_t(i)] : nullptr; }
    int GetKeyCount() const { return int(m_keys.size()); }

  private:
    std::vector<CSkinBtn*> m_keys;
};

// The pages of a panel: (first key index, last key index) per page, for a
// client height and the keys' separator flags. One, two (which may share
// keys in the middle) or three pages; none without keys.
std::vector<std::pair<int, int>> ComputePageTable(int clientHeight, const std::vector<bool>& separators);

class CBaseDlg : public QWidget
{
    Q_OBJECT

  public:
    explicit CBaseDlg(QWidget* parent = nullptr);
    ~CBaseDlg() override;

    // Brings captions, value lines, check marks and enabled states up to date
    // with the model; runs whenever the panel is shown.
    virtual void RefreshKeys() {}
    // Lists again the keys that depend on the instrument (its port count,
    // its firmware), as the page lists them when it is made with the
    // instrument that is attached now; the main window calls it on every
    // page once it has taken an instrument attached after start-up.
    virtual void RelistInstrumentKeys() {}
    virtual void ClearKeyMarks() {}
    virtual void ApplySettings() {}
    // Makes the soft key under the mouse current; false for a disabled key,
    // a separator or a widget that is not one of the soft keys.
    virtual bool SelectKeyUnderCursor(QWidget* under);
    virtual int FindKeyIndex(const QWidget* key) const;

    // Binds a key of the page to a control number and its click handler; a
    // key with a style other than 0 also joins the navigation list.
    void BindKey(CSkinBtn& key, int controlId, int style, std::function<void()> handler = {});
    // The title key at (1, 0, 150, 56), white text, the title style unless given.
    void BindTitleKey(CSkinBtn& key, int controlId, std::function<void()> handler,
                      int style = static_cast<int>(KeyStyle::Title));
    // Runs the handler of a control number; false when none took it.
    bool OnCommand(int controlId);
    void SetCommandHandler(int controlId, std::function<void()> handler);

    void AddSoftkey(CSkinBtn* key);
    int GetItemCount() const { return m_keys.GetKeyCount(); }
    CSkinBtn* GetItem(int i) const { return m_keys.GetKey(i); }
    int GetCurSel() const { return m_curSel; }
    bool SetCurSel(int i);
    int GetItemStyle(int i) const;
    bool IsItemEnabled(int i) const;
    // Whether the page took key i out of sight (hidden on its own, not by
    // the paging): such a key is never current, laid out or pressed.
    bool IsItemWithdrawn(int i) const;
    bool IsItemSelectable(int i) const
    {
        return IsItemEnabled(i) && GetItemStyle(i) != kSeparatorStyle && !IsItemWithdrawn(i);
    }
    // Makes a usable key current, shows its column page and gives it the
    // focus: key i when it is usable, else the current key when it is, else
    // the first usable key. False, with the selection left alone, when the
    // panel has no usable key.
    bool SelectUsableKey(int i);
    int ClickItem(int i);
    // w = 15 focuses the UP key, 16 the Down key; else key i (-1: the first
    // usable key) only when it is the current key.
    void SetFocusItem(int i, int w = 0);

    int ComputePages();
    void ShowPage(int p);
    void SetPage(int p);
    int GetCurPage() const { return m_curPage; }
    int GetPageCount() const { return int(m_pages.size()); }
    void GetPageRange(int p, int& first, int& last) const;

    // The page made last, of the pages that exist, that match takes; null
    // when none does. Every page is listed from its construction to its
    // destruction (menus/common/pages.h finds a page by its class).
    static CBaseDlg* LatestPage(bool (*match)(const CBaseDlg* page));

    void SetParentPanel(CBaseDlg* panel) { m_parentPanel = panel; }
    CBaseDlg* GetParentPanel() const { return m_parentPanel; }
    // Flips a two-state key whose shown state differs from wanted (0 or 1).
    void RefreshButton(CSkinBtn& key, int wanted);

    CSkinBtn& UpKey() { return m_upKey; }
    CSkinBtn& DownKey() { return m_downKey; }

  protected:
    // BindKey without the navigation list: the key's control number, click
    // handler and input.
    void ConnectKey(CSkinBtn& key, int controlId, std::function<void()> handler = {});
    // Undoes ConnectKey's click and input (the handler of the control
    // number stays).
    void DisconnectKey(CSkinBtn& key);
    // Replaces the navigation list by keys, in navigation order: keys that
    // leave it are hidden, keys that join it are shown on their page. The
    // page starts again from its first page; a page in sight keeps its
    // current key when it is still listed (else the first usable key
    // becomes current), one out of sight chooses it when it is shown, as a
    // page just made.
    void RelistSoftkeys(const std::vector<CSkinBtn*>& keys);

    void OnUpKey();
    void OnDownKey();
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void Watch(QWidget* key);
    int LayoutKeys(int first, int last, int y);
    // Places and shows the keys of page p of n.
    void LayoutPage(int p, int n);
    // Key i of the shown panel was just disabled: when it is the current
    // key, the next usable key in navigation order becomes current (the
    // previous one when none follows), its page is shown, and when the
    // disabled key had the focus the focus goes to the current key, so the
    // highlight and the current key stay one.
    void LeaveDisabledKey(int i);
    // Shows the column page that holds key i when the shown page does not.
    void ShowPageOfKey(int i);

    CSkinBtn m_upKey;
    CSkinBtn m_downKey;
    CFlip m_keys;
    int m_curSel = -1;
    // The focus left a key because the key was disabled.
    bool m_focusLeftDisabledKey = false;
    // The keys are being refreshed for the panel's showing, or listed again.
    bool m_showing = false;
    // The click connection of each bound key.
    std::map<const CSkinBtn*, QMetaObject::Connection> m_clicks;
    CBaseDlg* m_parentPanel = nullptr;
    int m_curPage = 0;
    std::vector<std::pair<int, int>> m_pages;
    std::map<int, std::function<void()>> m_handlers;
};
