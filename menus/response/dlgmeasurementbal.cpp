/*
 * Builds the measurement pages of the balanced topologies from lists of parameter names. Each
 * derived constructor supplies a list, and the shared base turns it into a key table whose title
 * text and checks are read from the active trace, so no page keeps its own copy of the selection.
 * A key press goes through Select to CDlgMeasurement::SetTraceParameter and then refreshes the
 * keys. The caller set on a page serves one press of its title key and is then cleared.
 */
#include "menus/response/dlgmeasurementbal.h"

#include "menus/common/menuhost.h"
#include "menus/response/dlgmeasurement.h"
#include "model/channel.h"
#include "ui/softkeyhost.h"

namespace
{
std::string ActiveParameter()
{
    // Without an active trace the name is empty, which matches no key, so no radio key is checked.
    const CTrace* t = MenuTrace(-1, -1);
    return t ? t->GetParameterName() : std::string();
}
} // namespace

// The rows are the title, then one row per list entry in list order. firstName must be the name of
// the first entry, because it goes into the title while the first key is checked, before a refresh
// has read the trace.
CDlgMeasurementBalanced::CDlgMeasurementBalanced(QWidget* parent, const char* firstName,
                                                 std::initializer_list<Key> keys)
    : CKeyTablePage(parent)
{
    std::vector<KeyRow> table{KeyRow::Title(ControlId::Title, StringId::Measurement, [this] { OnTitleKey(); })
                                  .Style(KeyStyle::TitleValue)
                                  .Value([] { return KeyText(ActiveParameter()); })};
    for (const Key& k : keys)
    {
        if (!k.name)
        {
            table.push_back(KeyRow::Separator(k.id, k.separator));
            continue;
        }
        // The lambdas copy the name pointer and not k: the list is gone after construction, while
        // the string literals last as long as the program.
        table.push_back(KeyRow::Radio(k.id, k.name, [this, name = k.name] { Select(name); })
                            .Check([name = k.name] { return ActiveParameter() == name; }));
    }
    SetKeyTable(std::move(table));
    TitleKey().SetValueText(firstName);
    // The nested struct Key hides the inherited method of that name, hence the qualified call.
    // Index 0 is the first row after the title.
    CKeyTablePage::Key(0).SetCheck(1);
}

void CDlgMeasurementBalanced::Select(const char* name)
{
    CDlgMeasurement::SetTraceParameter(name, -1, -1);
    // Refreshed whatever SetTraceParameter returned, so the check follows the parameter the trace
    // has and not the key that was pressed.
    RefreshKeys();
}

void CDlgMeasurementBalanced::SetCaller(CBaseDlg* page, int keyId)
{
    m_caller = page;
    m_callerKey = keyId;
}

void CDlgMeasurementBalanced::OnTitleKey()
{
    // The caller must be read before it is cleared. After that the title key leads to the main
    // menu until SetCaller is called again.
    ReturnFromMeasurementPage(*this, m_caller, m_callerKey);
    SetCaller(nullptr, 0);
}

CDlgMeasurementBal::CDlgMeasurementBal(QWidget* parent)
    : CDlgMeasurementBalanced(parent, "Sdd11",
                              {{ControlId::BalSdd11, "Sdd11"},
                               {ControlId::BalScd11, "Scd11"},
                               {ControlId::BalSdc11, "Sdc11"},
                               {ControlId::BalScc11, "Scc11"}})
{
}

// The single-ended port has one mode and the balanced port two, so 3 x 3 = 9 parameters stand
// above the separator. Response comes before stimulus in a name: Sds21 is the differential
// response at port 2 to a single-ended drive at port 1.
CDlgMeasurementSeBal::CDlgMeasurementSeBal(QWidget* parent)
    : CDlgMeasurementBalanced(parent, "Sss11",
                              {{ControlId::SeBalSss11, "Sss11"},
                               {ControlId::SeBalSds21, "Sds21"},
                               {ControlId::SeBalSsd12, "Ssd12"},
                               {ControlId::SeBalScs21, "Scs21"},
                               {ControlId::SeBalSsc12, "Ssc12"},
                               {ControlId::SeBalSdd22, "Sdd22"},
                               {ControlId::SeBalScd22, "Scd22"},
                               {ControlId::SeBalSdc22, "Sdc22"},
                               {ControlId::SeBalScc22, "Scc22"},
                               {ControlId::Separator5, nullptr, "-----"},
                               {ControlId::SeBalImbalance, "Imbalance"},
                               {ControlId::SeBalSds21Scs21, "Sds21/Scs21"},
                               {ControlId::SeBalSsd12Ssc12, "Ssd12/Ssc12"}})
{
}

// Two modes at each of two ports make 4 x 4 = 16 parameters above the separator.
CDlgMeasurementBalBal::CDlgMeasurementBalBal(QWidget* parent)
    : CDlgMeasurementBalanced(
          parent, "Sdd11",
          {{ControlId::BalBalSdd11, "Sdd11"},           {ControlId::BalBalSdd21, "Sdd21"},
           {ControlId::BalBalSdd12, "Sdd12"},           {ControlId::BalBalSdd22, "Sdd22"},
           {ControlId::BalBalScd11, "Scd11"},           {ControlId::BalBalScd21, "Scd21"},
           {ControlId::BalBalScd12, "Scd12"},           {ControlId::BalBalScd22, "Scd22"},
           {ControlId::BalBalSdc11, "Sdc11"},           {ControlId::BalBalSdc21, "Sdc21"},
           {ControlId::BalBalSdc12, "Sdc12"},           {ControlId::BalBalSdc22, "Sdc22"},
           {ControlId::BalBalScc11, "Scc11"},           {ControlId::BalBalScc21, "Scc21"},
           {ControlId::BalBalScc12, "Scc12"},           {ControlId::BalBalScc22, "Scc22"},
           {ControlId::Separator5, nullptr, "----"},    {ControlId::BalBalImbalance1, "Imbalance1"},
           {ControlId::BalBalImbalance2, "Imbalance2"}, {ControlId::BalBalSdd21Scc21, "Sdd21/Scc21"}})
{
}

// The modes add up to 1 + 1 + 2 = 4, so again 16 parameters stand above the separator.
CDlgMeasurementSeSeBal::CDlgMeasurementSeSeBal(QWidget* parent)
    : CDlgMeasurementBalanced(parent, "Sss11",
                              {{ControlId::SeSeBalSss11, "Sss11"},
                               {ControlId::SeSeBalSss21, "Sss21"},
                               {ControlId::SeSeBalSss12, "Sss12"},
                               {ControlId::SeSeBalSss22, "Sss22"},
                               {ControlId::SeSeBalSds31, "Sds31"},
                               {ControlId::SeSeBalSds32, "Sds32"},
                               {ControlId::SeSeBalSsd13, "Ssd13"},
                               {ControlId::SeSeBalSsd23, "Ssd23"},
                               {ControlId::SeSeBalScs31, "Scs31"},
                               {ControlId::SeSeBalScs32, "Scs32"},
                               {ControlId::SeSeBalSsc13, "Ssc13"},
                               {ControlId::SeSeBalSsc23, "Ssc23"},
                               {ControlId::SeSeBalSdd33, "Sdd33"},
                               {ControlId::SeSeBalScd33, "Scd33"},
                               {ControlId::SeSeBalSdc33, "Sdc33"},
                               {ControlId::SeSeBalScc33, "Scc33"},
                               {ControlId::Separator5, nullptr, "----"},
                               {ControlId::SeSeBalImbalance1, "Imbalance1"},
                               {ControlId::SeSeBalImbalance2, "Imbalance2"},
                               {ControlId::SeSeBalSds31Scs31, "Sds31/Scs31"},
                               {ControlId::SeSeBalSds32Scs32, "Sds32/Scs32"},
                               {ControlId::SeSeBalImbalance3, "Imbalance3"},
                               {ControlId::SeSeBalImbalance4, "Imbalance4"}})
{
}

void SetMeasurementCallers(CSoftKeyHost& host, CBaseDlg* page, int keyId)
{
    // This page does not derive from the balanced base, so it needs a cast of its own. A panel
    // that is null or of another type gives null and is passed over.
    if (auto* measurement = dynamic_cast<CDlgMeasurement*>(host.Panel(PanelId::Measurement)))
        measurement->SetCaller(page, keyId);
    for (PanelId id : {PanelId::MeasurementBal, PanelId::MeasurementSeBal, PanelId::MeasurementBalBal,
                       PanelId::MeasurementSeSeBal})
        if (auto* balanced = dynamic_cast<CDlgMeasurementBalanced*>(host.Panel(id)))
            balanced->SetCaller(page, keyId);
}
