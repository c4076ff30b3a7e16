/*
 * Turns a table of row descriptions into a column of working soft keys and keeps those keys in
 * step with the model. The row factories and chained setters only fill in data; SetKeyTable then
 * creates one key per row after the title, binds it and lists it. From then on rows, keys and the
 * always-hidden flags are parallel vectors sharing one index, while the navigation list has its
 * own, shorter numbering. Refreshing runs the rows' rules and looks after the selection, and
 * relisting rebinds the rows whose hide rule changed its answer. Value setters are process-wide,
 * so a map shared by the pages records which page set each one.
 */
#include "ui/keytablepage.h"

#include <QApplication>
#include <map>
#include <utility>

#include "core/strings.h"
#include "ui/softkeyhost.h"

namespace
{
// The page whose setter a value kind holds: a page that goes clears only
// the setters that are still its own.
std::map<int, const CKeyTablePage*>& KindOwners()
{
    // Shared by all pages and built on first use. The latest page to bind a kind overwrites the
    // entry, so an older page finds another owner there and leaves the setter alone.
    static std::map<int, const CKeyTablePage*> owners;
    return owners;
}

// Fills the fields the factories have in common; the rest keep their defaults, so a row starts
// visible, with value kind -1 and no rules.
KeyRow MakeRow(KeyRow::Kind kind, int id, KeyCaption caption, int style, std::function<void()> press)
{
    KeyRow row;
    row.kind = kind;
    row.id = id;
    row.caption = caption;
    row.style = style;
    row.press = std::move(press);
    return row;
}
} // namespace

void ShowPageAndFocus(CBaseDlg* page, int controlId)
{
    if (!page)
        return;
    // Showing comes first because it makes its own choice of key, which the loop below then
    // overrides.
    SoftKeyHost().ShowMenuPanel(page);
    // A key greyed or hidden meanwhile cannot take the selection: the page
    // keeps the usable key its showing chose.
    for (int i = 0; i < page->GetItemCount(); ++i)
        if (page->GetItem(i)->GetControlId() == controlId)
        {
            page->SelectUsableKey(i);
            break;
        }
}

CBaseDlg* Back::Parent(const CBaseDlg& from)
{
    return from.GetParentPanel();
}

CBaseDlg* Back::MainMenu(const CBaseDlg&)
{
    return SoftKeyHost().Panel(PanelId::MainMenu);
}

std::string KeyCaption::Text() const
{
    // A text of its own wins over a string number when both are set.
    if (text)
        return text;
    return id ? LoadResString(id) : std::string();
}

KeyRow KeyRow::Title(Named<ControlId> id, KeyCaption caption, std::function<void()> press)
{
    return MakeRow(Kind::Title, id.value, caption, int(KeyStyle::Title), std::move(press));
}

KeyRow KeyRow::Entry(Named<ControlId> id, KeyCaption caption, Named<ValueKind> valueKind,
                     std::function<void()> open, ValueSetter apply)
{
    KeyRow row = MakeRow(Kind::Entry, id.value, caption, int(KeyStyle::Value), std::move(open));
    row.valueKind = valueKind.value;
    row.apply = std::move(apply);
    return row;
}

KeyRow KeyRow::Toggle(Named<ControlId> id, KeyCaption caption, std::function<void()> press)
{
    return MakeRow(Kind::Toggle, id.value, caption, kTwoStateStyle, std::move(press));
}

KeyRow KeyRow::SubPage(Named<ControlId> id, KeyCaption caption, std::function<CBaseDlg*()> page)
{
    // The press handler stays empty: BindRow builds one for this kind from the page function.
    KeyRow row = MakeRow(Kind::SubPage, id.value, caption, int(KeyStyle::SubPage), {});
    row.page = std::move(page);
    return row;
}

KeyRow KeyRow::Radio(Named<ControlId> id, KeyCaption caption, std::function<void()> press)
{
    return MakeRow(Kind::Action, id.value, caption, int(KeyStyle::Radio), std::move(press));
}

KeyRow KeyRow::Action(Named<ControlId> id, KeyCaption caption, Named<KeyStyle> style,
                      std::function<void()> press)
{
    return MakeRow(Kind::Action, id.value, caption, style.value, std::move(press));
}

KeyRow KeyRow::Separator(Named<ControlId> id, KeyCaption caption)
{
    return MakeRow(Kind::Action, id.value, caption, kSeparatorStyle, {});
}

KeyRow KeyRow::Hidden(Named<ControlId> id, KeyCaption caption)
{
    KeyRow row = MakeRow(Kind::Action, id.value, caption, int(KeyStyle::None), {});
    row.hidden = true;
    return row;
}

KeyRow& KeyRow::Style(Named<KeyStyle> s)
{
    style = s.value;
    return *this;
}

KeyRow& KeyRow::Value(std::function<KeyText()> rule)
{
    value = std::move(rule);
    return *this;
}

KeyRow& KeyRow::Check(std::function<bool()> rule)
{
    check = std::move(rule);
    return *this;
}

KeyRow& KeyRow::State(std::function<int()> rule)
{
    state = std::move(rule);
    return *this;
}

KeyRow& KeyRow::Enabled(std::function<bool()> rule)
{
    enabled = std::move(rule);
    return *this;
}

KeyRow& KeyRow::EnabledWithPage()
{
    // Copies the page function into the rule, because the row itself is moved into the table
    // later. It must therefore be set already when this is called; a row without one gets a rule
    // that is always false.
    enabled = [page = page] { return page && page() != nullptr; };
    return *this;
}

KeyRow& KeyRow::HideIf(bool hide)
{
    // Hiding accumulates: HideIf(true) followed by HideIf(false) still leaves the row hidden.
    hidden = hidden || hide;
    return *this;
}

KeyRow& KeyRow::HideWhen(std::function<bool()> rule)
{
    hideRule = std::move(rule);
    return *this;
}

CKeyTablePage::CKeyTablePage(QWidget* parent) : CBaseDlg(parent) {}

CKeyTablePage::~CKeyTablePage()
{
    for (const KeyRow& row : m_rows)
    {
        const auto it = KindOwners().find(row.valueKind);
        if (row.apply && it != KindOwners().end() && it->second == this)
        {
            SetValueKindSetter(row.valueKind, {});
            KindOwners().erase(it);
        }
    }
}

void CKeyTablePage::SetKeyTable(std::vector<KeyRow> table)
{
    // The first row must be the title; otherwise the table is ignored as a whole and no keys are
    // made.
    if (table.empty() || table.front().kind != KeyRow::Kind::Title)
        return;
    m_titleRow = std::move(table.front());
    BindTitleKey(m_title, m_titleRow.id, m_titleRow.press, m_titleRow.style);
    m_title.SetCaption(m_titleRow.caption.Text());
    m_rows.assign(std::make_move_iterator(table.begin() + 1), std::make_move_iterator(table.end()));
    for (size_t r = 0; r < m_rows.size(); ++r)
    {
        KeyRow& row = m_rows[r];
        // Stored before the hide rule is mixed in, so that RelistInstrumentKeys can tell a
        // permanent choice from one the next instrument may reverse.
        m_alwaysHidden.push_back(row.hidden);
        row.hidden = row.hidden || (row.hideRule && row.hideRule());
        // Each key lives on the heap, so its address stays valid for the navigation list while the
        // vector grows.
        CSkinBtn& key = *m_keys.emplace_back(std::make_unique<CSkinBtn>());
        key.SetCaption(row.caption.Text());
        if (row.hidden)
        {
            // A hidden row still gets its key, which keeps row numbers and key numbers equal and
            // lets BindRow bring it into use later.
            key.setParent(this);
            key.SetControlId(row.id);
            key.hide();
            continue;
        }
        BindRow(r);
        if (row.style == int(KeyStyle::None))
            continue;
        // The position follows the keys listed so far, not the row number, so hidden rows leave no
        // gap. A separator is less tall itself but still moves the next key down by a full
        // kKeyHeight.
        key.setGeometry(1, 56 + kKeyHeight * GetItemCount(), kKeyWidth,
                        row.style == kSeparatorStyle ? kSeparatorHeight : kKeyHeight);
        AddSoftkey(&key);
    }
}

void CKeyTablePage::BindRow(size_t r)
{
    const KeyRow& row = m_rows[r];
    CSkinBtn& key = *m_keys[r];
    std::function<void()> handler = row.press;
    // The row is looked up by index and its page asked for at the press, so a page that did not
    // exist at binding time can still be opened. A null page makes the press do nothing.
    if (row.kind == KeyRow::Kind::SubPage)
        handler = [this, r]
        {
            if (CBaseDlg* page = m_rows[r].page())
                OpenSubPage(*page);
        };
    if (row.style != int(KeyStyle::None))
        key.SetStyle(row.style);
    ConnectKey(key, row.id, std::move(handler));
    if (row.apply)
    {
        SetValueKindSetter(row.valueKind, row.apply);
        KindOwners()[row.valueKind] = this;
    }
}

// Expects the hidden flags to be up to date already, since they decide whether another row still
// needs this control number.
void CKeyTablePage::UnbindRow(size_t r)
{
    const KeyRow& row = m_rows[r];
    DisconnectKey(*m_keys[r]);
    // A control number another listed key answers to keeps its handler.
    bool shared = row.id == m_titleRow.id;
    for (size_t k = 0; k < m_rows.size() && !shared; ++k)
        shared = k != r && !m_rows[k].hidden && m_rows[k].id == row.id;
    if (!shared)
        SetCommandHandler(row.id, {});
    const auto it = KindOwners().find(row.valueKind);
    if (row.apply && it != KindOwners().end() && it->second == this)
    {
        SetValueKindSetter(row.valueKind, {});
        KindOwners().erase(it);
    }
}

void CKeyTablePage::RelistInstrumentKeys()
{
    // Changes are only collected here; nothing is touched until the new state of all rows is
    // known.
    std::vector<size_t> changed;
    for (size_t r = 0; r < m_rows.size(); ++r)
    {
        const KeyRow& row = m_rows[r];
        const bool hidden = m_alwaysHidden[r] || (row.hideRule && row.hideRule());
        if (hidden != row.hidden)
            changed.push_back(r);
    }
    // The enable and value rules read the instrument too: a page in sight
    // shows what the new one allows even when no key comes or goes.
    if (changed.empty())
    {
        if (isVisible())
            RefreshKeys();
        return;
    }
    // All flags flip before any row is bound or unbound. If two rows share a control number and
    // swap places, UnbindRow then sees the other one as shown and keeps the handler.
    for (size_t r : changed)
        m_rows[r].hidden = !m_rows[r].hidden;
    for (size_t r : changed)
        if (m_rows[r].hidden)
            UnbindRow(r);
        else
            BindRow(r);
    std::vector<CSkinBtn*> listed;
    // A row with style None can be bound and yet stay out of the navigation list, as in
    // SetKeyTable.
    for (size_t r = 0; r < m_rows.size(); ++r)
        if (!m_rows[r].hidden && m_rows[r].style != int(KeyStyle::None))
            listed.push_back(m_keys[r].get());
    // The key held while every key is greyed is held by its new place.
    const CSkinBtn* held = GetItem(m_heldSelection);
    RelistSoftkeys(listed);
    // The held selection is an index into the list just replaced, so it is translated through the
    // key itself: if index 4 was held and one listed key before it goes, it becomes 3.
    m_heldSelection = held ? FindKeyIndex(held) : -1;
    if (isVisible())
        RefreshKeys();
}

void CKeyTablePage::Refresh(const KeyRow& row, CSkinBtn& key)
{
    if (row.caption.IsSet())
        key.SetCaption(row.caption.Text());
    // An empty result keeps the text already on the key rather than clearing it.
    if (row.value)
        if (const KeyText text = row.value())
            key.SetValueText(*text);
    if (row.check)
        key.SetCheck(row.check() ? 1 : 0);
    if (row.state)
        RefreshButton(key, row.state());
    // Comes last because greying a key can move the selection.
    if (row.enabled)
        key.setEnabled(row.enabled());
}

void CKeyTablePage::RefreshKeys()
{
    // Read before any rule runs, since the enable rules below may move both the selection and the
    // focus.
    const int current = GetCurSel();
    const bool focused = IsItemSelectable(current) && GetItem(current)->hasFocus();
    Refresh(m_titleRow, m_title);
    for (int r = 0; r < RowCount(); ++r)
        RefreshRow(r);
    // Keys greying together (the page waits on a measurement) grey here one
    // by one, each handing the selection on to the next usable key: with
    // none left it goes back to the key it was on, which takes the focus
    // back when it works again.
    bool usable = false;
    for (int i = 0; i < GetItemCount() && !usable; ++i)
        usable = IsItemSelectable(i);
    if (!usable)
    {
        // Only the first refresh with no usable key records the selection; later ones while the
        // keys stay grey must not overwrite it, or the focus flag would be lost.
        if (m_heldSelection < 0 && current >= 0)
        {
            m_heldSelection = current;
            m_heldFocus = focused;
        }
        if (m_heldSelection >= 0)
            SetCurSel(m_heldSelection);
        return;
    }
    // Taking the held index also clears it, so the hold ends as soon as any key works, even if
    // that is a different key.
    const int held = std::exchange(m_heldSelection, -1);
    if (held < 0 && isVisible() && !IsItemSelectable(GetCurSel()))
    {
        // Shown while none of its keys worked, the page has no current key
        // yet: the first key that works now takes it, and the highlight
        // unless an entry or a table in sight has the focus.
        const QWidget* focus = QApplication::focusWidget();
        if (!focus || !focus->isVisible() || focus == window() || isAncestorOf(focus))
            SelectUsableKey(GetCurSel());
        else
            for (int i = 0; i < GetItemCount(); ++i)
                if (IsItemSelectable(i) && SetCurSel(i))
                    break;
        return;
    }
    // The focus returns only if the selection is still on the held key, that key works again, it
    // had the focus before greying, and the page is in sight.
    if (held < 0 || GetCurSel() != held || !IsItemSelectable(held) || !m_heldFocus || !isVisible())
        return;
    // Not from an entry or a table that took the focus meanwhile.
    const QWidget* focus = QApplication::focusWidget();
    if (!focus || focus == window() || isAncestorOf(focus))
        SetFocusItem(held);
}

// Runs one row's rules without the selection handling of RefreshKeys.
void CKeyTablePage::RefreshRow(int row)
{
    Refresh(m_rows[size_t(row)], Key(row));
}

void CKeyTablePage::RefreshValues()
{
    // No enable rule runs here, so no key greys and the held selection needs no care.
    auto refresh = [](const KeyRow& row, CSkinBtn& key)
    {
        if (row.value)
            if (const KeyText text = row.value())
                key.SetValueText(*text);
    };
    refresh(m_titleRow, m_title);
    for (int r = 0; r < RowCount(); ++r)
        refresh(m_rows[size_t(r)], Key(r));
}

// Searches the rows after the title, hidden ones included, and returns the first match; callers
// check the title's id themselves.
int CKeyTablePage::RowOfId(int controlId) const
{
    for (size_t r = 0; r < m_rows.size(); ++r)
        if (m_rows[r].id == controlId)
            return int(r);
    return -1;
}

const KeyRow* CKeyTablePage::FindRow(int controlId) const
{
    if (controlId == m_titleRow.id)
        return &m_titleRow;
    const int r = RowOfId(controlId);
    return r < 0 ? nullptr : &m_rows[size_t(r)];
}

CSkinBtn* CKeyTablePage::FindKey(int controlId)
{
    if (controlId == m_titleRow.id)
        return &m_title;
    const int r = RowOfId(controlId);
    return r < 0 ? nullptr : &Key(r);
}

bool CKeyTablePage::PressKey(int controlId)
{
    // The title key is not in the navigation list, so its handler is run directly by control
    // number.
    if (controlId == m_titleRow.id)
        return OnCommand(controlId);
    // FindKey also returns hidden keys; looking the key up in the navigation list and testing that
    // it is selectable filters those out.
    const int i = FindKeyIndex(FindKey(controlId));
    if (!IsItemSelectable(i))
        return false;
    SetCurSel(i);
    SetFocusItem(i);
    return ClickItem(i) != 0;
}

KeyRow CKeyTablePage::BackRow(KeyCaption caption, Named<ControlId> focusKey, std::vector<BackPage> to)
{
    // Wraps the fixed number in a function so that both forms share one press handler.
    return BackRow(
        caption, [focusKey = focusKey.value] { return focusKey; }, std::move(to));
}

KeyRow CKeyTablePage::BackRow(KeyCaption caption, std::function<int()> focusKey, std::vector<BackPage> to)
{
    // The handler captures this page, so the row belongs in this page's own table.
    return KeyRow::Title(kTitleKeyId, caption,
                         [this, focusKey = std::move(focusKey), to = std::move(to)]
                         {
                             CBaseDlg* page = nullptr;
                             // Candidates are tried in order and the first non-null page wins.
                             // With {A, B} and A missing, B is shown; with both missing the page
                             // stays null and ShowPageAndFocus returns at once.
                             for (BackPage candidate : to)
                                 if ((page = candidate(*this)) != nullptr)
                                     break;
                             ShowPageAndFocus(page, focusKey());
                             hide();
                         });
}

KeyRow CKeyTablePage::BackRow(KeyCaption caption, std::vector<BackPage> to)
{
    return BackRow(caption, kNoKeyId, std::move(to));
}

void CKeyTablePage::OpenSubPage(CBaseDlg& page)
{
    SoftKeyHost().ShowMenuPanel(&page);
    hide();
}
