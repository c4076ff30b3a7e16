/*
 * Lets the user pick a calibration kit for the active channel and edit the kit's label and its
 * standards. A row chosen in the kit table becomes the channel's kit index; the Edit Cal Kit page
 * then works on that kit and hands the number of the pressed standard to the Define STDs page.
 * Entered values and standard types run through ApplyValue there, which changes the kit and its
 * file and refreshes the keys. The static setters take a kit index, where -1 stands for the active
 * channel's kit, and refresh a page only if it shows the kit that was changed. The pages keep no
 * kit pointer but look the kit up at each use, so they follow a change of channel or kit.
 */
#include "menus/calibration/dlgcalkit.h"

#include <QCoreApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QTimer>
#include <algorithm>
#include <cmath>

#include "calibration/calkit.h"
#include "calibration/calkitfile.h"
#include "core/siformat.h"
#include "core/strings.h"
#include "core/utils.h"
#include "menus/calibration/calwizardpage.h"
#include "menus/calibration/dlgcalibration.h"
#include "menus/common/menuhost.h"
#include "menus/common/pages.h"
#include "model/channel.h"
#include "ops/calkit.h"
#include "platform/messagebox.h"
#include "ui/softkeyhost.h"

namespace
{

constexpr int kKits = CCalKitFile::kKitCount;
constexpr ControlId kCalKitKey = ControlId::CalKit;         // on the Calibration menu
constexpr ControlId kEditKey = ControlId::CalKitEditCalKit; // on the Cal Kit menu
// Sets both the number of standard keys on the Edit Cal Kit page and the range SetCurrentStandard
// accepts.
constexpr int kStandardKeys = 18;

// Returns -1 only when there is no active channel; a channel index outside the kits is pulled to
// the nearest valid one.
int ActiveKitIndex()
{
    const CChannel* c = MenuChannel(-1);
    return c ? std::clamp(c->GetCalKitIndex(), 0, kKits - 1) : -1;
}

// A kit named by index, or -1 for the active channel's.
int KitIndexOr(int kit)
{
    // An index outside the kits becomes -2, not -1, so that it cannot be taken further on for the
    // active channel's kit. For example, -5 gives -2 and KitOf then returns null. A result of -1
    // means that no channel is active.
    return kit == -1 ? ActiveKitIndex() : kit >= 0 && kit < kKits ? kit : -2;
}

CCalKit* KitOf(int kit)
{
    const int k = KitIndexOr(kit);
    return k < 0 ? nullptr : MenuHost().GetCalKit(k);
}

// Can be null, either without an active channel or when the host has no kit at that index, so
// callers test it.
CCalKit* ActiveKit()
{
    const int k = ActiveKitIndex();
    return k < 0 ? nullptr : MenuHost().GetCalKit(k);
}

std::string ActiveKitName()
{
    const CCalKit* kit = ActiveKit();
    return kit ? kit->GetName() : std::string();
}

std::string SIText(double x)
{
    std::string prefix, text;
    FormatSIValue(x, prefix, text);
    return text;
}

void ShowMessage(const std::string& text)
{
    platform::MessageBox(text, "", platform::kMbOk);
}
} // namespace

// ---------------------------------------------------------------------------

CTableCalKit::CTableCalKit(QWidget* parent)
    : CTableStrip(PanelTemplate::CalKitTable, ControlId::CalKitTableList, kCalKitTable, {}, parent)
{
}

// Rebuilds the whole table and puts the current row on the active channel's kit. Row i must stay
// kit i, because ApplyTableSelection uses the row number as the kit index.
void CTableCalKit::Fill()
{
    CEditListCtrl& list = List();
    list.ResetContent();
    list.AddColumn(0, " ", kColumnCenter, 50);
    list.AddColumn(1, "Label", kColumnCenter, 130);
    list.AddColumn(2, "Description", kColumnCenter, 850);
    for (int i = 0; i < kKits; ++i)
    {
        const CCalKit* kit = MenuHost().GetCalKit(i);
        // The number shown is one higher than the index: kit 0 appears as 1.
        list.InsertItem(i, std::to_string(i + 1));
        // A kit that is not there still gets a row with empty texts; leaving it out would shift
        // the rows after it against their indexes.
        list.SetItemText(i, 1, kit ? kit->GetName() : std::string());
        list.SetItemText(i, 2, kit ? kit->GetDescription() : std::string());
    }
    const int active = ActiveKitIndex();
    if (active >= 0)
    {
        list.SetCurrentRow(active);
        if (QTableWidgetItem* item = list.item(active, 0))
            list.scrollToItem(item);
    }
}

// ---------------------------------------------------------------------------

void CDlgCalibration_CalKit::TableClick::SelectKitFromTable(int activate)
{
    // Deferred to the next turn of the event loop, so the list can finish handling its own event
    // before the page acts on it. With the page as context object, Qt drops the call if the page
    // is destroyed first.
    QTimer::singleShot(0, &m_page, [page = &m_page, activate] { page->SelectKitFromTable(activate); });
}

CDlgCalibration_CalKit::CDlgCalibration_CalKit(QWidget* parent) : CKeyTablePage(parent)
{
    // Select Cal Kit passes 1, which makes the table active, so that the following key presses go
    // to the list.
    SetKeyTable({
        KeyRow::Title(ControlId::Title, StringId::CalKit, [this] { OnTitle(); })
            .Style(KeyStyle::TitleValue)
            .Value([] { return ActiveKitName(); }),
        KeyRow::Action(ControlId::SelectCalKit, StringId::SelectCalKit, KeyStyle::Command,
                       [this] { SelectKitFromTable(1); }),
        KeyRow::SubPage(kEditKey, StringId::EditCalKit,
                        [] { return FindPanel<CDlgCalibration_EditCalKit>(); })
            .EnabledWithPage(),
        KeyRow::Action(ControlId::CalibrationCalKitRestoreCalKit, StringId::RestoreCalKit, KeyStyle::Command,
                       [this] { OnRestoreCalKit(); }),
    });
}

CDlgCalibration_CalKit::~CDlgCalibration_CalKit()
{
    // The list holds a pointer to m_click, a member of this page, and may outlive it. The pointer
    // is cleared only if it is still this page's, so another owner is left alone.
    if (CTableCalKit* table = Table(); table && table->List().GetOwner() == &m_click)
        table->List().SetOwner(nullptr);
}

CTableCalKit* CDlgCalibration_CalKit::Table() const
{
    // Null if the view has no widget or one of another class; every caller tests for it.
    return qobject_cast<CTableCalKit*>(SoftKeyHost().TableViewWidget(TableView::CalKit));
}

void CDlgCalibration_CalKit::RefreshKeys()
{
    if (CTableCalKit* table = Table())
    {
        table->List().SetOwner(&m_click);
        // Fill moves the current row back to the active kit, so it runs only while the table is
        // out of sight. A visible table keeps the row the user has moved to but not yet selected.
        if (!SoftKeyHost().IsTableViewVisible(TableView::CalKit))
            table->Fill();
    }
    CKeyTablePage::RefreshKeys();
}

void CDlgCalibration_CalKit::showEvent(QShowEvent* event)
{
    CKeyTablePage::showEvent(event);
    SoftKeyHost().ShowTableView(TableView::CalKit, true);
    // In view once the table has its size.
    if (CTableCalKit* table = Table())
        if (QTableWidgetItem* item = table->List().item(table->List().GetCurrentRow(), 0))
            table->List().scrollToItem(item, QAbstractItemView::PositionAtCenter);
}

// Only ends the use of the table by keys; taking the table off the screen is left to OnTitle.
void CDlgCalibration_CalKit::hideEvent(QHideEvent* event)
{
    CKeyTablePage::hideEvent(event);
    if (!m_tableActive)
        return;
    m_tableActive = 0;
    if (CTableCalKit* table = Table())
        table->SetActive(0);
}

bool CDlgCalibration_CalKit::event(QEvent* event)
{
    // While the table is in use the keys that reach the menu are the table's.
    if (m_tableActive && event->type() == QEvent::KeyPress)
        if (CTableCalKit* table = Table(); table && table->isVisible())
        {
            // The list gets a new event with the same key, modifiers and text. The auto-repeat
            // flag stays at its default of false, so a held key arrives as a series of plain
            // presses. Returning true keeps the menu from acting on the key as well; key releases
            // still go to the base class.
            auto* key = static_cast<QKeyEvent*>(event);
            QKeyEvent copy(key->type(), key->key(), key->modifiers(), key->text());
            QCoreApplication::sendEvent(&table->List(), &copy);
            return true;
        }
    return CKeyTablePage::event(event);
}

void CDlgCalibration_CalKit::ApplyTableSelection()
{
    CChannel* c = MenuChannel(-1);
    CTableCalKit* table = Table();
    if (!c || !table)
        return;
    const int s = table->List().GetCurrentRow();
    // The row number is the kit index. A row outside the kits changes nothing, and a kit that is
    // already set is not set again.
    if (s >= 0 && s < kKits && s != c->GetCalKitIndex())
        c->SetCalKitIndex(s);
}

// The selection is applied first, because the title text is read from the channel's kit. The value
// of activate then decides whether key presses go to the table, 1, or stay with the menu, 0.
void CDlgCalibration_CalKit::SelectKitFromTable(int activate)
{
    ApplyTableSelection();
    TitleKey().SetValueText(ActiveKitName());
    m_tableActive = activate;
    if (CTableCalKit* table = Table())
        table->SetActive(activate);
}

void CDlgCalibration_CalKit::OnTitle()
{
    // Leaving through the title also takes over the highlighted kit, even if Select Cal Kit was
    // not pressed.
    ApplyTableSelection();
    // The parent page is brought up with the focus on its Cal Kit key before this page and the
    // table are hidden.
    ShowPageAndFocus(GetParentPanel(), int(kCalKitKey));
    hide();
    SoftKeyHost().ShowTableView(TableView::CalKit, false);
}

// Returns true only after the archive was unpacked and a relaunch requested; a declined question
// and a failed restore both give false.
bool CDlgCalibration_CalKit::OnRestoreCalKit()
{
    if (platform::MessageBox(LoadResString(StringId::RestoringTheCalKitReguiresTheRestart),
                             LoadResString(StringId::RestoreNotice), platform::kMbYesNo) != platform::kIdYes)
        return false;
    CMenuHost& host = MenuHost();
    const std::string program = host.ProgramFolder();
    const std::string kits = host.CalKitFolder();
    // Zero means success. A positive code is the id of a resource string, as with the missing
    // folder here, while a negative one is turned into text by RestoreMessage.
    const int code = program.empty() || kits.empty()
                         ? int(StringId::FailedToFindDefaultCalKitPackagePlease)
                         : CCalKitFile::RestoreFromArchive(program + "/Calkit_bak.zip", kits);
    if (code != 0)
    {
        ShowMessage(code > 0 ? LoadResString(unsigned(code)) : CCalKitFile::RestoreMessage(code));
        return false;
    }
    // The restored files are read at the next start.
    host.RequestRelaunch();
    return true;
}

// ---------------------------------------------------------------------------

CDlgCalibration_EditCalKit::CDlgCalibration_EditCalKit(QWidget* parent) : CKeyTablePage(parent)
{
    std::vector<KeyRow> table{
        BackRow(StringId::EditCalKit, kEditKey).Style(KeyStyle::TitleValue),
        KeyRow::Action(ControlId::LabelKit, "Label Kit", KeyStyle::Value, [this] { OnLabelKit(); }),
    };
    // The keys start without a caption; RefreshKeys fills in the labels of the kit's standards.
    // Each key captures its own i and opens that standard.
    for (int i = 0; i < kStandardKeys; ++i)
        table.push_back(KeyRow::Action(ControlIdAt(ControlId::StandardFirst, i), 0, KeyStyle::SubPage,
                                       [this, i] { OpenStandard(i); }));
    SetKeyTable(std::move(table));
    // A starting text only: RefreshKeys replaces it with the active kit's name as soon as there is
    // a kit.
    TitleKey().SetValueText("85054D");
}

void CDlgCalibration_EditCalKit::RefreshKeys()
{
    CKeyTablePage::RefreshKeys();
    const CCalKit* kit = ActiveKit();
    if (!kit)
        return;
    // Key 0 is Label Kit, so standard i sits on key i + 1: standard 0 on key 1, standard 17 on key
    // 18.
    Key(0).SetValueText(kit->GetName());
    TitleKey().SetValueText(kit->GetName());
    for (int i = 0; i < kStandardKeys; ++i)
        Key(1 + i).SetCaption(kit->GetStandardLabel(i));
}

// Resolves the index in the same way as KitOf, so that the kit in memory and the file written for
// it belong together.
std::string CDlgCalibration_EditCalKit::KitFilePath(int kit)
{
    return ops::KitFilePath(MenuHost().CalKitFolder(), KitIndexOr(kit));
}

void CDlgCalibration_EditCalKit::OnLabelKit()
{
    if (CChannel* c = MenuChannel(-1))
        MenuHost().InvalidateChannel(c->GetChannelIndex());
    // Neither callback holds on to this page or to a kit; both look the kit up at the moment they
    // are called.
    MenuHost().ShowTextEntry(
        3, "STD Rename", [] { return ActiveKitName(); }, [](const std::string& text) { SetKitLabel(text); });
}

void CDlgCalibration_EditCalKit::OpenStandard(int standard)
{
    auto* define = FindPanel<CDlgCalibration_EditCalKit_DefineSTDs>();
    if (!define)
        return;
    // The standard is set before the page is shown, so that the page comes up with the values of
    // the pressed key.
    define->SetCurrentStandard(standard);
    SoftKeyHost().ShowMenuPanel(define);
    hide();
}

// Static, so it also works without the page. It returns false when there is no such kit or the
// label was not set.
bool CDlgCalibration_EditCalKit::SetKitLabel(const std::string& text, int kitIndex)
{
    CDlgCalibration_EditCalKit* editCalKit = Pages::Find<CDlgCalibration_EditCalKit>();
    CCalKit* kit = KitOf(kitIndex);
    if (!kit || ops::SetKitLabel(*kit, KitFilePath(kitIndex), text) != ops::KitLabelResult::Set)
        return false;
    // The page shows the active channel's kit, so a label given to another kit leaves its keys
    // alone.
    if (editCalKit && kit == ActiveKit())
    {
        SetKeyValue(editCalKit->Key(0), text);
        SetKeyValue(editCalKit->TitleKey(), text);
    }
    return true;
}

// Returns 1 when the label was written and 0 when there is no such kit or the write failed. The
// kit is passed on as const, so changing it in memory is the caller's part.
int CDlgCalibration_EditCalKit::WriteStdLabel(int standard, const std::string& text, int kitIndex)
{
    const CCalKit* kit = KitOf(kitIndex);
    return kit && ops::WriteStandardLabel(*kit, KitFilePath(kitIndex), standard, text) ? 1 : 0;
}

// Works on the same terms as WriteStdLabel. ApplyValue, for instance, sets the delay in the kit
// itself and then calls this for the file.
int CDlgCalibration_EditCalKit::WriteStdValue(int standard, int kind, double value, int kitIndex)
{
    const CCalKit* kit = KitOf(kitIndex);
    return kit && ops::WriteStandardValue(*kit, KitFilePath(kitIndex), standard, kind, value) ? 1 : 0;
}

// ---------------------------------------------------------------------------

namespace
{
// Rows of the Define STDs menu.
enum StdRow
{
    // The order must match the rows the constructor adds after the title, since these numbers go
    // straight to Key(): kLabel is key 0, kC0 key 2, kL0 key 6, kOffsetDelay key 10 and
    // kThruLength key 18.
    kLabel,
    kType,
    kC0,
    kC1,
    kC2,
    kC3,
    kL0,
    kL1,
    kL2,
    kL3,
    kOffsetDelay,
    kOffsetZ0,
    kOffsetLoss,
    kArbImpedance,
    kFmin,
    kFmax,
    kMedia,
    kLengthType,
    kThruLength,
};

constexpr double kBig = ops::kMaxStandardValue;
constexpr double kMaxFrequency = ops::kMaxStandardFrequency;
// In millimetres, which corresponds to a delay of about 3.33 ns.
constexpr double kMaxThruLength = 1000;
} // namespace

CDlgCalibration_EditCalKit_DefineSTDs::CDlgCalibration_EditCalKit_DefineSTDs(QWidget* parent)
    : CKeyTablePage(parent)
{
    // Makes the accept callback for one value kind, so that all entries end in ApplyValue.
    auto apply = [this](int kind) { return [this, kind](double v) { ApplyValue(kind, v); }; };
    struct Coefficient
    {
        const char* caption;
        const char* title;
    };
    // The caption carries the unit for the key, the title is the short name for the entry. The
    // order C0 to C3, then L0 to L3 is shared with the value array and the rows below.
    const Coefficient coefficients[8] = {
        {"C0 (10^-15)F", "C0"},        {"C1 (10^-27)F/Hz", "C1"},     {"C2 (10^-36)F/(Hz^2)", "C2"},
        {"C3 (10^-45)F/(Hz^3)", "C3"}, {"L0 (10^-12)H", "L0"},        {"L1 (10^-24)H/Hz", "L1"},
        {"L2 (10^-33)H/(Hz^2)", "L2"}, {"L3 (10^-42)H/(Hz^3)", "L3"},
    };
    // The title row works out its key id when asked, so going back leads to the standard this page
    // was opened for. A negative m_standard counts as the first one.
    std::vector<KeyRow> table{
        BackRow("Define STDs",
                [this] { return ControlIdAt(ControlId::StandardFirst, std::max(m_standard, 0)); }),
        KeyRow::Action(ControlId::Label, "Label", KeyStyle::Value,
                       [this]
                       {
                           MenuHost().ShowTextEntry(
                               4, "STD Label",
                               [this]
                               {
                                   const CCalKit* kit = Kit();
                                   return kit ? kit->GetStandardLabel(m_standard) : std::string();
                               },
                               [this](const std::string& text) { SetStdLabel(text); });
                       }),
        KeyRow::Action(ControlId::STDType, "STD Type", KeyStyle::SubPageValue,
                       [this]
                       {
                           CDlgCalibration_EditCalKit_STDType* page =
                               Pages::Find<CDlgCalibration_EditCalKit_STDType>();
                           const CCalKit* kit = Kit();
                           if (!page || !kit)
                               return;
                           // The type is handed over before the page opens, so its radio keys and
                           // title show the standard's present type.
                           page->SetCurrentType(kit->GetStandardType(m_standard));
                           OpenSubPage(*page);
                       })
            .Enabled([] { return Pages::Find<CDlgCalibration_EditCalKit_STDType>() != nullptr; }),
    };
    for (int k = 0; k < 8; ++k)
    {
        // One k selects the value kind, key id, caption and row together: k = 5 is L1, at row kC0
        // + 5, which is kL1.
        const int kind = ValueKindAt(ValueKind::StandardC0, k);
        const char* title = coefficients[k].title;
        table.push_back(KeyRow::Entry(
            ControlIdAt(ControlId::CoefficientFirst, k), coefficients[k].caption, kind,
            [this, k, kind, title]
            {
                const CCalKit* kit = Kit();
                if (!kit)
                    return;
                // Read when the key is pressed, so the entry starts from the current value and not
                // from the one at construction.
                const double v[8] = {kit->GetC0(m_standard), kit->GetC1(m_standard), kit->GetC2(m_standard),
                                     kit->GetC3(m_standard), kit->GetL0(m_standard), kit->GetL1(m_standard),
                                     kit->GetL2(m_standard), kit->GetL3(m_standard)};
                OpenEntry(kC0 + k, title, kind, -kBig, kBig, 0.001, 1, v[k]);
            },
            apply(kind)));
    }
    struct Plain
    {
        int row;
        ControlId id;
        const char* caption;
        const char* title;
        int kind;
        double minimum, maximum, smallStep, largeStep;
        // A pointer to the getter lets one loop serve six different fields; it is called with the
        // current standard when the entry opens.
        double (CCalKit::*get)(int) const;
    };
    const Plain plain[6] = {
        {kOffsetDelay, ControlId::OffsetDelay, "Offset Delay(s)", "Offset Delay", int(ValueKind::OffsetDelay),
         -kBig, kBig, 0.01, 1, &CCalKit::GetOffsetDelay},
        {kOffsetZ0, ControlId::OffsetZ0, "Offset Z0(ohm)", "Offset Z0", int(ValueKind::OffsetZ0), -kBig, kBig,
         0.001, 1, &CCalKit::GetOffsetZ0},
        {kOffsetLoss, ControlId::OffsetLoss, "Offset Loss(ohm/s)", "Offset Loss", int(ValueKind::OffsetLoss),
         -kBig, kBig, 0.001, 1, &CCalKit::GetOffsetLoss},
        {kArbImpedance, ControlId::ArbImpedance, "Arb.Impedance(ohm)", "Arb.Impedance",
         int(ValueKind::ArbImpedance), -kBig, kBig, 0.01, 1, &CCalKit::GetArbImpedance},
        {kFmin, ControlId::MinFrequency, "Min Frequency", "Fmin", int(ValueKind::StandardFmin), 0,
         kMaxFrequency, 1, 5, &CCalKit::GetFmin},
        {kFmax, ControlId::MaxFrequency, "Max Frequency", "Fmax", int(ValueKind::StandardFmax), 0,
         kMaxFrequency, 1, 5, &CCalKit::GetFmax},
    };
    // The callbacks capture p by value, since the array is local to the constructor and a
    // reference would dangle once it returns.
    for (const Plain& p : plain)
        table.push_back(KeyRow::Entry(
            p.id, p.caption, p.kind,
            [this, p]
            {
                if (const CCalKit* kit = Kit())
                    OpenEntry(p.row, p.title, p.kind, p.minimum, p.maximum, p.smallStep, p.largeStep,
                              (kit->*p.get)(m_standard));
            },
            apply(p.kind)));
    // The kit file sets the media and the length type; these keys only show
    // them.
    table.push_back(
        KeyRow::Action(ControlId::Media, "Media", KeyStyle::Value, [] {}).Enabled([] { return false; }));
    table.push_back(KeyRow::Action(ControlId::LengthType, "Length Type", KeyStyle::Value, [] {})
                        .Enabled([] { return false; }));
    // The thru length is no separate field of the kit: the entry opens with the standard's offset
    // delay converted to millimetres.
    table.push_back(KeyRow::Entry(
        ControlId::ThruLengthMm, "Thru Length(mm)", ValueKind::ThruLength,
        [this]
        {
            if (const CCalKit* kit = Kit())
                OpenEntry(kThruLength, "Thru Length", 95, 0, kMaxThruLength, 0.1, 1,
                          DelayToLength(kit->GetOffsetDelay(m_standard)));
        },
        apply(95)));
    SetKeyTable(std::move(table));
}

CCalKit* CDlgCalibration_EditCalKit_DefineSTDs::Kit() const
{
    // Null while no valid standard is chosen, so a caller that gets a kit may use m_standard as an
    // index without another check.
    return m_standard >= 0 && m_standard < CCalKit::kMaxStandards ? ActiveKit() : nullptr;
}

void CDlgCalibration_EditCalKit_DefineSTDs::SetCurrentStandard(int standard)
{
    // A number outside the keys is ignored and the previous standard stays chosen.
    if (standard >= 0 && standard < kStandardKeys)
        m_standard = standard;
}

double CDlgCalibration_EditCalKit_DefineSTDs::DelayToLength(double seconds)
{
    // Takes the speed of light as 3e8 m/s, times 1000 for millimetres: 1 ns gives 300 mm. Amounts
    // below 1e-9 mm on either side of zero become exactly 0, so rounding leftovers are not shown
    // as a length.
    const double mm = seconds * 3e8 * 1000;
    return std::abs(mm) < 1e-9 ? 0.0 : mm;
}

double CDlgCalibration_EditCalKit_DefineSTDs::LengthToDelay(double millimetres)
{
    // The inverse of DelayToLength with the same speed, 3e11 mm/s: 150 mm gives 0.5 ns.
    return millimetres / 3e11;
}

std::string CDlgCalibration_EditCalKit_DefineSTDs::TypeName(int type)
{
    static const char* const kNames[] = {"None",       "Open",         "Short",    "Load",
                                         "Delay/Thru", "Unknown Thru", "Arbitrary"};
    // Types begin at -1 for "None", hence the shift by one: type 3 reads kNames[4], "Delay/Thru".
    // EnableKeysForType compares these very strings, so a name changed here must be changed there
    // too.
    return type >= -1 && type <= 5 ? kNames[type + 1] : "";
}

void CDlgCalibration_EditCalKit_DefineSTDs::OpenEntry(int row, const char* title, int kind, double minimum,
                                                      double maximum, double smallStep, double largeStep,
                                                      double value)
{
    OpenValueEntry(Key(row), title, kind, minimum, maximum, smallStep, largeStep, value);
}

void CDlgCalibration_EditCalKit_DefineSTDs::RefreshKeys()
{
    CKeyTablePage::RefreshKeys();
    // Without a kit or a valid standard the keys keep their earlier texts and states.
    const CCalKit* kit = Kit();
    if (!kit)
        return;
    const int s = m_standard;
    const std::string type = TypeName(kit->GetStandardType(s));
    Key(kLabel).SetValueText(kit->GetStandardLabel(s));
    Key(kType).SetValueText(type);
    // In row order from kC0 to kArbImpedance, because the loop uses the position as the offset
    // from kC0: values[8], the offset delay, goes to key 10.
    const double values[12] = {kit->GetC0(s),       kit->GetC1(s),         kit->GetC2(s),
                               kit->GetC3(s),       kit->GetL0(s),         kit->GetL1(s),
                               kit->GetL2(s),       kit->GetL3(s),         kit->GetOffsetDelay(s),
                               kit->GetOffsetZ0(s), kit->GetOffsetLoss(s), kit->GetArbImpedance(s)};
    for (int k = 0; k < 12; ++k)
        Key(kC0 + k).SetValueText(SIText(values[k]));
    Key(kFmin).SetValueText(CUtils::FormatSignedFrequency(kit->GetFmin(s)));
    Key(kFmax).SetValueText(CUtils::FormatSignedFrequency(kit->GetFmax(s)));
    Key(kMedia).SetValueText(kit->GetMedia(s) == CCalKit::kMediaCoaxial ? "Coaxial" : "Waveguide");
    const int length = kit->GetLengthType(s);
    // Any length type other than 1 and 2 reads as "Fixed".
    Key(kLengthType).SetValueText(length == 1 ? "Sliding" : length == 2 ? "Offset" : "Fixed");
    Key(kThruLength).SetCaption("Thru Length(mm)");
    EnableKeysForType(type);
}

void CDlgCalibration_EditCalKit_DefineSTDs::EnableKeysForType(const std::string& type)
{
    // Each key is set once, to the state it keeps: a key greyed on the way
    // would hand the key cursor on to the next key.
    bool capacitance = true;
    bool inductance = true;
    bool impedance = true;
    const bool thru = type == "Delay/Thru";
    // An open keeps only the C keys, a short only the L keys, a load only the impedance, and the
    // two thru types none of them. "None", "Arbitrary" and an unknown type match no branch and
    // keep all three groups enabled.
    if (type == "Open")
        inductance = impedance = false;
    else if (type == "Short")
        capacitance = impedance = false;
    else if (type == "Load")
        capacitance = inductance = false;
    else if (thru || type == "Unknown Thru")
        capacitance = inductance = impedance = false;
    for (int r = kC0; r <= kC3; ++r)
        Key(r).setEnabled(capacitance);
    for (int r = kL0; r <= kL3; ++r)
        Key(r).setEnabled(inductance);
    Key(kArbImpedance).setEnabled(impedance);
    Key(kThruLength).setEnabled(thru);
    if (thru)
    {
        const CCalKit* kit = Kit();
        const double mm = kit ? DelayToLength(kit->GetOffsetDelay(m_standard)) : 0;
        // A delay can be longer than the entry allows: 5 ns would be 1500 mm, above the limit of
        // 1000, and shows as "*".
        Key(kThruLength).SetValueText(mm > kMaxThruLength ? "*" : SIText(mm));
    }
}

// Takes the value of every entry on this page and the type from the STD Type page. A value that is
// not finite or is refused ends the call before the keys are refreshed.
void CDlgCalibration_EditCalKit_DefineSTDs::ApplyValue(int kind, double x)
{
    const int s = m_standard;
    CCalKit* kit = Kit();
    if (!kit || !std::isfinite(x))
        return;
    if (kind == int(ValueKind::ThruLength))
    {
        // The thru length is entered in mm and kept as the delay.
        if (x < 0 || x > kMaxThruLength)
            return;
        m_thruLength = x;
        // The kit and its file both receive seconds, although the kind passed on is the thru
        // length: an entry of 300 mm is kept as 1 ns.
        kit->SetOffsetDelay(s, LengthToDelay(x));
        CDlgCalibration_EditCalKit::WriteStdValue(s, kind, LengthToDelay(x));
    }
    else if (!SetStandardValue(-1, s, kind, x))
        return;
    else if (kind == int(ValueKind::OffsetDelay) && kit->GetStandardType(s) == CCalKit::kTypeThru)
        m_thruLength = DelayToLength(x);
    // Needed for the thru length, which does not go through SetStandardValue, and it also enables
    // the right keys after a change of type.
    RefreshKeys();
}

// Changes the kit and its file for any kit index, with or without the page. False means that there
// is no such kit or that the value was not accepted.
bool CDlgCalibration_EditCalKit_DefineSTDs::SetStandardValue(int kitIndex, int s, int kind, double x)
{
    CDlgCalibration_EditCalKit_DefineSTDs* defineStds = Pages::Find<CDlgCalibration_EditCalKit_DefineSTDs>();
    CCalKit* kit = KitOf(kitIndex);
    if (!kit || !ops::SetStandardValue(*kit, CDlgCalibration_EditCalKit::KitFilePath(kitIndex), s, kind, x))
        return false;
    // Kit() is null while the page has no valid standard, so the comparison then fails and no
    // refresh is made.
    if (defineStds && kit == defineStds->Kit())
        defineStds->RefreshKeys();
    return true;
}

bool CDlgCalibration_EditCalKit_DefineSTDs::SetStdLabel(const std::string& text)
{
    // Kit() is tested first to make sure that m_standard is a valid index.
    if (!Kit() || !SetStandardLabel(-1, m_standard, text))
        return false;
    RefreshKeys();
    return true;
}

// Follows the same course as SetStandardValue, for the label.
bool CDlgCalibration_EditCalKit_DefineSTDs::SetStandardLabel(int kitIndex, int standard,
                                                             const std::string& text)
{
    CDlgCalibration_EditCalKit_DefineSTDs* defineStds = Pages::Find<CDlgCalibration_EditCalKit_DefineSTDs>();
    CCalKit* kit = KitOf(kitIndex);
    if (!kit ||
        !ops::SetStandardLabel(*kit, CDlgCalibration_EditCalKit::KitFilePath(kitIndex), standard, text))
        return false;
    if (defineStds && kit == defineStds->Kit())
        defineStds->RefreshKeys();
    return true;
}

// ---------------------------------------------------------------------------

namespace
{
// The caption is the text on the radio key and the title the text shown in the page's title row;
// type is the value stored in the kit, with -1 for none.
struct StdTypeAnswer
{
    ControlId id;
    const char* caption;
    int type;
    const char* title;
};
// "Delay/Thru" is titled "Thru".
constexpr StdTypeAnswer kStdTypeAnswers[] = {
    {ControlId::StdTypeOpen, "Open", CCalKit::kTypeOpen, "Open"},
    {ControlId::StdTypeShort, "Short", CCalKit::kTypeShort, "Short"},
    {ControlId::StdTypeLoad, "Load", CCalKit::kTypeLoad, "Load"},
    {ControlId::StdTypeDelayThru, "Delay/Thru", CCalKit::kTypeThru, "Thru"},
    {ControlId::StdTypeUnknownThru, "Unknown Thru", CCalKit::kTypeUnknownThru, "Unknown Thru"},
    {ControlId::StdTypeArbitrary, "Arbitrary", CCalKit::kTypeArbitrary, "Arbitrary"},
    {ControlId::StdTypeNone, "None", -1, "None"},
};
} // namespace

CDlgCalibration_EditCalKit_STDType::CDlgCalibration_EditCalKit_STDType(QWidget* parent)
    : CKeyTablePage(parent)
{
    std::vector<KeyRow> table{
        BackRow("STD Type", ControlId::STDType, {Back::To<CDlgCalibration_EditCalKit_DefineSTDs>})
            .Style(KeyStyle::TitleValue)
            .Value(
                [this]() -> KeyText
                {
                    // Looks up the title for the current type; a type missing from the table gives
                    // no text.
                    for (const StdTypeAnswer& a : kStdTypeAnswers)
                        if (a.type == m_type)
                            return std::string(a.title);
                    return std::nullopt;
                })};
    // Each key carries a copy of its own type, used both to report the answer and to decide
    // whether the key is checked.
    for (const StdTypeAnswer& a : kStdTypeAnswers)
        table.push_back(KeyRow::Radio(a.id, a.caption, [this, type = a.type] { OnAnswer(type); })
                            .Style(KeyStyle::Radio)
                            .Check([this, type = a.type] { return m_type == type; }));
    SetKeyTable(std::move(table));
}

void CDlgCalibration_EditCalKit_STDType::OnAnswer(int type)
{
    g_ValueKind = int(ValueKind::StandardType);
    // The type travels as a double like any other value, so "None" arrives as -1.0 and passes the
    // finite check.
    if (CDlgCalibration_EditCalKit_DefineSTDs* define = Pages::Find<CDlgCalibration_EditCalKit_DefineSTDs>())
        define->ApplyValue(int(ValueKind::StandardType), double(type));
    // Pressing the title key leads back to the Define STDs page, so a single press both answers
    // and closes. It comes after ApplyValue, so that page already has the new type.
    PressKey(kTitleKeyId);
}
