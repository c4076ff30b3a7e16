#pragma once

// The table-driven soft-key page: a page is its key table plus the handlers
// the rows name. The base creates the keys from the rows, binds them, pages
// them (CBaseDlg) and refreshes them from the rows' rules; the page writes
// only what is its own: handlers, model setters and rules.
//
// The smallest complete page (tests/ui/markerexamplepage.h has a fuller one):
//
//   class CDlgExample : public CKeyTablePage
//   {
//     public:
//       explicit CDlgExample(QWidget* parent = nullptr) : CKeyTablePage(parent)
//       {
//           SetKeyTable({
//               // the title key: back to the parent page, onto the main menu's Stimulus key
//               BackRow(StringId::Stimulus, kStimulusKey),
//               // a value line: pressing opens the entry bar, the kind's value comes back to SetStart
//               KeyRow::Entry(ControlId::Start, StringId::Start, ValueKind::StimulusStart,
//                             [this] { OnStartKey(); }, [](double hz) { SetStart(hz); })
//                   .Value([] { return FreqText(Start()); }),
//               KeyRow::Separator(ControlId::Separator5),
//               // a two-state key: the click flips it, then the handler reads it
//               KeyRow::Toggle(ControlId::SlopeState, StringId::SlopeState,
//                              [this] { SetSlope(Key(kSlope).GetState()); })
//                   .State([] { return SlopeOn(); }),
//               // a radio group: one Check rule per key, one of them true
//               KeyRow::Radio(kLinearKey, StringId::LinFreq, [this] { SelectType(1); })
//                   .Check([] { return Type() == 1; }),
//               KeyRow::Radio(kLogKey, StringId::LogFreq, [this] { SelectType(2); })
//                   .Check([] { return Type() == 2; }),
//               KeyRow::SubPage(ControlId::PowerRange, StringId::PowerRange,
//                               [] { return Pages::Find<CDlgExample_Range>(); }),
//           });
//       }
//
//     private:
//       enum Row { kStart, kSeparator, kSlope, kLinear, kLog, kRange };
//       void OnStartKey()
//       {
//           OpenValueEntry(Key(kStart), LoadResString(StringId::Start), ValueKind::StimulusStart, 1e6, 8.5e9,
//                          1, 5, Start());
//       }
//       void SelectType(int type) { SetType(type); RefreshKeys(); }
//   };
//
// The page lives in the folder of its subsystem and is registered once, in
// the main window's panel table (app/mainwindow/paneltable.cpp), which makes
// it; other code finds it by its class (Pages::Find, menus/common/pages.h).
// Key(row) counts the rows after the title, hidden
// rows included; a page names the rows it needs with an enum in table order.
// A menu item or a shortcut runs a key as the user would, by its control id:
// PressKey(int(ControlId::Start)). A handler that changed what a key shows calls RefreshRow or
// RefreshKeys rather than repeating the rule; a page whose keys need model
// work before the rules run overrides RefreshKeys and calls
// CKeyTablePage::RefreshKeys.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/stringids.h"
#include "ui/basedlg.h"
#include "ui/controlids.h"
#include "ui/keystyle.h"
#include "ui/named.h"
#include "ui/valuekinds.h"

// A value line; std::nullopt leaves the line as it is (nothing to show it
// from, e.g. no active trace).
using KeyText = std::optional<std::string>;

// A caption: a string-table number, or a text of its own ("S11").
struct KeyCaption
{
    KeyCaption(int id) : id(unsigned(id)) {}
    KeyCaption(StringId id) : id(static_cast<unsigned>(id)) {}
    KeyCaption(const char* text) : text(text) {}
    // "" for neither.
    std::string Text() const;
    bool IsSet() const { return id != 0 || text != nullptr; }

    unsigned id = 0;
    const char* text = nullptr;
};

// One key of a page: its control id, caption, drawing style,
// what pressing it does and how it follows the model.
struct KeyRow
{
    enum class Kind
    {
        Title,
        Entry,   // opens the entry bar on the key; the value comes back by its value kind
        Toggle,  // two-state key: the click flips its state before the handler runs
        SubPage, // shows another page and hides this one
        Action,  // anything else (radio keys, commands, separators)
    };

    // The title key (KeyStyle::Title; Style(KeyStyle::TitleValue) with a value line).
    static KeyRow Title(Named<ControlId> id, KeyCaption caption, std::function<void()> press);
    // A value key (KeyStyle::Value): open puts the entry bar on it; apply, when
    // given, is the setter of the value kind for as long as the page lives.
    static KeyRow Entry(Named<ControlId> id, KeyCaption caption, Named<ValueKind> valueKind,
                        std::function<void()> open, ValueSetter apply = {});
    // A two-state key (KeyStyle::TwoState, "OFF" / "ON").
    static KeyRow Toggle(Named<ControlId> id, KeyCaption caption, std::function<void()> press);
    // A key that opens a page (KeyStyle::SubPage; Style(KeyStyle::SubPageValue) with a value line). Without
    // the page it does nothing.
    static KeyRow SubPage(Named<ControlId> id, KeyCaption caption, std::function<CBaseDlg*()> page);
    // One key of a radio group (KeyStyle::Radio); its Check rule says whether it is the chosen one.
    static KeyRow Radio(Named<ControlId> id, KeyCaption caption, std::function<void()> press);
    static KeyRow Action(Named<ControlId> id, KeyCaption caption, Named<KeyStyle> style,
                         std::function<void()> press);
    static KeyRow Separator(Named<ControlId> id, KeyCaption caption = 0);
    // A control of the template that this column never shows.
    static KeyRow Hidden(Named<ControlId> id, KeyCaption caption = 0);

    KeyRow& Style(Named<KeyStyle> s);
    // Refresh rules, run by RefreshKeys; a row without one leaves that part of its key alone.
    KeyRow& Value(std::function<KeyText()> rule);
    KeyRow& Check(std::function<bool()> rule);
    KeyRow& State(std::function<int()> rule);
    KeyRow& Enabled(std::function<bool()> rule);
    // Enabled while the sub-page exists.
    KeyRow& EnabledWithPage();
    // Decided when the keys are created, e.g. a trace the capacity does not have.
    KeyRow& HideIf(bool hide);
    // Decided from the instrument when the keys are created and again when
    // another instrument is taken (RelistInstrumentKeys), e.g. ports 3 and 4
    // on a 2-port instrument.
    KeyRow& HideWhen(std::function<bool()> rule);

    int id = 0;
    KeyCaption caption = 0;
    int style = 0;
    Kind kind = Kind::Action;
    // Hidden now: HideIf's choice, or the hide rule's when it was last asked.
    bool hidden = false;
    std::function<bool()> hideRule;
    std::function<void()> press;
    std::function<CBaseDlg*()> page;
    int valueKind = -1;
    ValueSetter apply;
    std::function<KeyText()> value;
    std::function<bool()> check;
    std::function<int()> state;
    std::function<bool()> enabled;
};

// Shows page (hiding the others) and makes its key with that control number
// the current, focused key; nothing without a page.
void ShowPageAndFocus(CBaseDlg* page, int controlId);

// Where a back row returns: one candidate page for the page that goes back,
// or null.
using BackPage = CBaseDlg* (*)(const CBaseDlg& from);
namespace Back
{
// The page the panel table links the page to.
CBaseDlg* Parent(const CBaseDlg& from);
// The main menu.
CBaseDlg* MainMenu(const CBaseDlg& from);
} // namespace Back

class CKeyTablePage : public CBaseDlg
{
    Q_OBJECT

  public:
    explicit CKeyTablePage(QWidget* parent = nullptr);
    ~CKeyTablePage() override;

    // Captions, value lines, check marks, two-state states and enabled
    // states from the rows' rules, title first, then in table order.
    void RefreshKeys() override;
    // The rows with a hide rule ask it again; a row it hides now is no
    // longer bound, one it shows now is bound, and the keys are listed in
    // table order as SetKeyTable lists them. A page in sight then refreshes
    // its keys.
    void RelistInstrumentKeys() override;

    // The key of a row after the title (0 = the first), hidden rows included.
    CSkinBtn& Key(int row) { return *m_keys[size_t(row)]; }
    const CSkinBtn& Key(int row) const { return *m_keys[size_t(row)]; }
    // The same, null for a hidden row.
    CSkinBtn* ShownKey(int row) { return m_rows[size_t(row)].hidden ? nullptr : m_keys[size_t(row)].get(); }
    CSkinBtn& TitleKey() { return m_title; }
    int RowCount() const { return int(m_rows.size()); }

    // The row and the key of a control id, title included; null when the page has none.
    const KeyRow* FindRow(int controlId) const;
    CSkinBtn* FindKey(int controlId);
    // Presses a key as the user does: a soft key is made current and
    // focused, then clicked (a two-state key flips first); the title key is
    // clicked. False when the page has no usable key of that id or no
    // handler took the press.
    bool PressKey(int controlId);

  protected:
    // The title row of a page whose title key only goes back: the press shows
    // the first page of `to` that exists with its key focusKey current, and
    // hides this page (it only hides it when none exists). Back::To<Page>
    // (menus/common/pages.h) names a page by its class.
    KeyRow BackRow(KeyCaption caption, Named<ControlId> focusKey, std::vector<BackPage> to = {Back::Parent});
    // The same with the key chosen when the title key is pressed.
    KeyRow BackRow(KeyCaption caption, std::function<int()> focusKey,
                   std::vector<BackPage> to = {Back::Parent});
    // The same with no key made current.
    KeyRow BackRow(KeyCaption caption, std::vector<BackPage> to);
    // Creates, binds and captions the keys, once, from the page's
    // constructor: the title row first, then the soft keys in navigation
    // order. The rules first run when the page is shown.
    void SetKeyTable(std::vector<KeyRow> table);
    void RefreshRow(int row);
    // Only the value lines (a setter changed a value, nothing else).
    void RefreshValues();
    // What a sub-page key does: shows the page and hides this one.
    virtual void OpenSubPage(CBaseDlg& page);

  private:
    int RowOfId(int controlId) const;
    // Binds row r's key (its handler, value setter and input), leaving the
    // navigation list alone; Unbind undoes it.
    void BindRow(size_t r);
    void UnbindRow(size_t r);
    void Refresh(const KeyRow& row, CSkinBtn& key);

    KeyRow m_titleRow;
    CSkinBtn m_title;
    std::vector<KeyRow> m_rows;
    std::vector<std::unique_ptr<CSkinBtn>> m_keys;
    // HideIf's choice of each row, which no instrument changes.
    std::vector<bool> m_alwaysHidden;
    // The key the selection was on when every key greyed together: it is
    // the current key again once it works.
    int m_heldSelection = -1;
    bool m_heldFocus = false;
};
