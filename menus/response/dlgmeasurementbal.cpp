#include "menus/response/dlgmeasurementbal.h"

#include "menus/common/menuhost.h"
#include "menus/response/dlgmeasurement.h"
#include "model/channel.h"
#include "ui/softkeyhost.h"

namespace
{
std::string ActiveParameter()
{
    const CTrace* t = MenuTrace(-1, -1);
    return t ? t->GetParameterName() : std::string();
}
} // namespace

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
        table.push_back(KeyRow::Radio(k.id, k.name, [this, name = k.name] { Select(name); })
                            .Check([name = k.name] { return ActiveParameter() == name; }));
    }
    SetKeyTable(std::move(table));
    TitleKey().SetValueText(firstName);
    CKeyTablePage::Key(0).SetCheck(1);
}

void CDlgMeasurementBalanced::Select(const char* name)
{
    CDlgMeasurement::SetTraceParameter(name, -1, -1);
    RefreshKeys();
}

void CDlgMeasurementBalanced::SetCaller(CBaseDlg* page, int keyId)
{
    m_caller = page;
    m_callerKey = keyId;
}

void CDlgMeasurementBalanced::OnTitleKey()
{
    ReturnFromMeasurementPage(*this, m_caller, m_callerKey);
    SetCaller(nullptr, 0);
}

CDlgMeasurementBal::CDlgMeasurementBal(QWidget* parent)
    : CDlgMeasurementBalanced(parent, "Sdd11",
                              {{1877, "Sdd11"}, {1878, "Scd11"}, {1879, "Sdc11"}, {1880, "Scc11"}})
{
}

CDlgMeasurementSeBal::CDlgMeasurementSeBal(QWidget* parent)
    : CDlgMeasurementBalanced(parent, "Sss11",
                              {{1878, "Sss11"},
                               {1879, "Sds21"},
                               {1880, "Ssd12"},
                               {1881, "Scs21"},
                               {1882, "Ssc12"},
                               {1883, "Sdd22"},
                               {1884, "Scd22"},
                               {1885, "Sdc22"},
                               {1886, "Scc22"},
                               {1283, nullptr, "-----"},
                               {1887, "Imbalance"},
                               {1888, "Sds21/Scs21"},
                               {1889, "Ssd12/Ssc12"}})
{
}

CDlgMeasurementBalBal::CDlgMeasurementBalBal(QWidget* parent)
    : CDlgMeasurementBalanced(parent, "Sdd11",
                              {{1896, "Sdd11"},
                               {1887, "Sdd21"},
                               {1878, "Sdd12"},
                               {1879, "Sdd22"},
                               {1880, "Scd11"},
                               {1881, "Scd21"},
                               {1882, "Scd12"},
                               {1883, "Scd22"},
                               {1884, "Sdc11"},
                               {1885, "Sdc21"},
                               {1886, "Sdc12"},
                               {1888, "Sdc22"},
                               {1889, "Scc11"},
                               {1890, "Scc21"},
                               {1891, "Scc12"},
                               {1892, "Scc22"},
                               {1283, nullptr, "----"},
                               {1893, "Imbalance1"},
                               {1894, "Imbalance2"},
                               {1895, "Sdd21/Scc21"}})
{
}

CDlgMeasurementSeSeBal::CDlgMeasurementSeSeBal(QWidget* parent)
    : CDlgMeasurementBalanced(parent, "Sss11",
                              {{1878, "Sss11"},
                               {1879, "Sss21"},
                               {1897, "Sss12"},
                               {1864, "Sss22"},
                               {1898, "Sds31"},
                               {1899, "Sds32"},
                               {1900, "Ssd13"},
                               {1868, "Ssd23"},
                               {1704, "Scs31"},
                               {1901, "Scs32"},
                               {1902, "Ssc13"},
                               {1707, "Ssc23"},
                               {1903, "Sdd33"},
                               {1872, "Scd33"},
                               {1873, "Sdc33"},
                               {1751, "Scc33"},
                               {1283, nullptr, "----"},
                               {1874, "Imbalance1"},
                               {1875, "Imbalance2"},
                               {1904, "Sds31/Scs31"},
                               {1905, "Sds32/Scs32"},
                               {1906, "Imbalance3"},
                               {1907, "Imbalance4"}})
{
}

void SetMeasurementCallers(CSoftKeyHost& host, CBaseDlg* page, int keyId)
{
    if (auto* measurement = dynamic_cast<CDlgMeasurement*>(host.Panel(PanelId::Measurement)))
        measurement->SetCaller(page, keyId);
    for (PanelId id : {PanelId::MeasurementBal, PanelId::MeasurementSeBal, PanelId::MeasurementBalBal,
                       PanelId::MeasurementSeSeBal})
        if (auto* balanced = dynamic_cast<CDlgMeasurementBalanced*>(host.Panel(id)))
            balanced->SetCaller(page, keyId);
}
