/*
 * Offers the electronic calibration on soft-key pages: a menu page, and a page each for one, two
 * and three ports whose keys stand for port selections. Start keys are built by StartKey and lead
 * to StartEcalFromKeys, which passes the request for the active channel to the calibration process
 * and then refreshes the pages. Whether a key can be pressed is computed from the module's state
 * by predicates, so the pages need a refresh when that state changes. Title keys lead back through
 * BackTo.
 */
#include "menus/calibration/dlgcalecal.h"

#include <QHideEvent>
#include <algorithm>

#include "calibration/ecalmodule.h"
#include "calibration/ecalprocess.h"
#include "core/uihandover.h"
#include "menus/calibration/dlgcalibration.h"
#include "menus/common/menuhost.h"
#include "menus/common/pages.h"
#include "model/instrumentvalues.h"
#include "ui/dlgstatbar.h"
#include "ui/skinbtn.h"

namespace
{

constexpr int kEcalKey = int(ControlId::ECal); // on the Calibration menu
// Each id serves twice: for the menu row that opens a sub-page, and as the key that sub-page's
// title focuses on the way back.
constexpr int kOnePortKey = int(ControlId::EcalOnePortCal), kTwoPortKey = int(ControlId::EcalTwoPortCal),
              kThreePortKey = int(ControlId::EcalThreePortCal);

int AnalyzerPorts()
{
    // A reported count of 0 is taken as 1 and one above 4 as 4, so port 1 is always offered and no
    // port beyond the four key rows is asked for.
    return std::clamp(Instrument().portCount, 1, 4);
}

// A module ready with at least `ports` ports, and no calibration running.
bool ModuleServes(int ports)
{
    // This looks at the module's ports, not the analyzer's: a ready two-port module serves one-
    // and two-port keys but no three-port key. While a calibration runs, every key using this test
    // is disabled.
    return EcalIsModuleReady() && EcalGetModulePortCount() >= ports && !EcalIsBusy();
}

// Leaving the ECal pages clears what the calibration showed.
void ClearEcalPane()
{
    MenuHost().SetPaneState(statpane::Ecal, 0);
    MenuHost().SetPaneText(statpane::Ecal, "");
}

// `key` is a key of the target `page`, not of `self`.
void BackTo(CBaseDlg* self, CBaseDlg* page, int key)
{
    ClearEcalPane();
    ShowPageAndFocus(page, key);
    self->hide();
}

// `selection` spells the ports as decimal digits: kind 2 with selection 13 calibrates ports 1 and
// 3. `ports` is the number the module must have. The lambdas capture by value because they run
// long after this call has returned.
KeyRow StartKey(Named<ControlId> id, KeyCaption caption, int kind, int selection, int ports)
{
    return KeyRow::Action(id, caption, KeyStyle::Command,
                          [kind, selection] { StartEcalFromKeys(kind, selection); })
        .Enabled([ports] { return ModuleServes(ports); });
}
} // namespace

void StartEcalFromKeys(int kind, int selection)
{
    IEcalHost* host = EcalHost();
    if (host)
        EcalStartProcess(*host, kind, selection, MenuHost().GetActiveChannel(), false);
    // Runs even when there was no host to start on, so the keys show the current state either way.
    RefreshEcalPages();
}

// A page that Find does not return is skipped. The casts give the list one element type, as the
// pages are of different classes.
void RefreshEcalPages()
{
    // Queued, never waited for: the user-interface thread may itself be
    // waiting for the process that asks. The Calibration page too: a
    // calibration ends with the correction switched on (or, failing, off)
    // while the user may have gone back there.
    for (CBaseDlg* page : {static_cast<CBaseDlg*>(Pages::Find<CDlgCalibration>()),
                           static_cast<CBaseDlg*>(Pages::Find<CDlgCalibration_ECal>()),
                           static_cast<CBaseDlg*>(Pages::Find<CDlgCalibration_ECal_1Port>()),
                           static_cast<CBaseDlg*>(Pages::Find<CDlgCalibration_ECal_2Port>()),
                           static_cast<CBaseDlg*>(Pages::Find<CDlgCalibration_ECal_3Port>())})
        if (page)
            PostToThreadOf(page, [page] { RefreshIfVisible(page); });
}

// ---------------------------------------------------------------------------

CDlgCalibration_ECal::CDlgCalibration_ECal(QWidget* parent) : CKeyTablePage(parent)
{
    // Returns a predicate, not a result, so the port count is read when the key is evaluated and
    // not fixed when the page is built. With two analyzer ports, fewerPorts(3) holds and the
    // three-port key is hidden.
    auto fewerPorts = [](int ports) { return [ports] { return AnalyzerPorts() < ports; }; };
    SetKeyTable({
        KeyRow::Title(ControlId::Title, StringId::ECal,
                      [this] { BackTo(this, Pages::Find<CDlgCalibration>(), kEcalKey); }),
        KeyRow::Hidden(ControlId::EcalSwitch, StringId::EcalSwitch),
        KeyRow::SubPage(kOnePortKey, StringId::EcalOnePortCal,
                        [] { return static_cast<CBaseDlg*>(Pages::Find<CDlgCalibration_ECal_1Port>()); })
            .Enabled([] { return ModuleServes(1); }),
        KeyRow::SubPage(kTwoPortKey, StringId::EcalTwoPortCal,
                        [] { return static_cast<CBaseDlg*>(Pages::Find<CDlgCalibration_ECal_2Port>()); })
            .Enabled([] { return ModuleServes(2); })
            .HideWhen(fewerPorts(2)),
        KeyRow::SubPage(kThreePortKey, StringId::EcalThreePortCal,
                        [] { return static_cast<CBaseDlg*>(Pages::Find<CDlgCalibration_ECal_3Port>()); })
            .Enabled([] { return ModuleServes(3); })
            .HideWhen(fewerPorts(3)),
        StartKey(ControlId::EcalFourPortCal, StringId::EcalFourPortCal, 4, 1234, 3).HideWhen(fewerPorts(3)),
    });
}

void CDlgCalibration_ECal::hideEvent(QHideEvent* event)
{
    CKeyTablePage::hideEvent(event);
    // Key 0 is the title row, first in the table above; its check is dropped so that the page does
    // not reappear with it set.
    Key(0).SetCheck(0);
}

CDlgCalibration_ECal_1Port::CDlgCalibration_ECal_1Port(QWidget* parent) : CKeyTablePage(parent)
{
    std::vector<KeyRow> table{
        KeyRow::Title(ControlId::Title, StringId::EcalOnePortCal,
                      [this] { BackTo(this, Pages::Find<CDlgCalibration_ECal>(), kOnePortKey); })};
    const ControlId ids[4] = {ControlId::EcalPort1, ControlId::EcalPort2, ControlId::EcalPort3,
                              ControlId::EcalPort4};
    // Rows for all four ports are built once and hidden on demand. The port number is also the
    // selection: p = 3 takes ids[2], the caption two after Port1 and selection 3.
    for (int p = 1; p <= 4; ++p)
        table.push_back(StartKey(ids[p - 1], StringIdAt(StringId::Port1, p - 1), 1, p, 1)
                            .HideWhen([p] { return p > AnalyzerPorts(); }));
    SetKeyTable(std::move(table));
}

CDlgCalibration_ECal_2Port::CDlgCalibration_ECal_2Port(QWidget* parent) : CKeyTablePage(parent)
{
    std::vector<KeyRow> table{
        KeyRow::Title(ControlId::Title, StringId::EcalTwoPortCal,
                      [this] { BackTo(this, Pages::Find<CDlgCalibration_ECal>(), kTwoPortKey); })};
    const ControlId ids[6] = {ControlId::EcalPort12, ControlId::EcalPort13, ControlId::EcalPort14,
                              ControlId::EcalPort23, ControlId::EcalPort24, ControlId::EcalPort34};
    // Parallel to `ids` and to the captions counted from Port12, so all three must keep the same
    // order: k = 3 is the pair 2-3 in each.
    const int pairs[6] = {12, 13, 14, 23, 24, 34};
    for (int k = 0; k < 6; ++k)
        table.push_back(StartKey(ids[k], StringIdAt(StringId::Port12, k), 2, pairs[k], 2)
                            .HideWhen([k] { return AnalyzerPorts() == 2 && k > 0; }));
    SetKeyTable(std::move(table));
}

CDlgCalibration_ECal_3Port::CDlgCalibration_ECal_3Port(QWidget* parent) : CKeyTablePage(parent)
{
    std::vector<KeyRow> table{
        KeyRow::Title(ControlId::Title, StringId::EcalThreePortCal,
                      [this] { BackTo(this, Pages::Find<CDlgCalibration_ECal>(), kThreePortKey); })};
    const ControlId ids[4] = {ControlId::EcalPort123, ControlId::EcalPort124, ControlId::EcalPort134,
                              ControlId::EcalPort234};
    // The same pairing by index as on the two-port page: k = 1 joins EcalPort124, the caption one
    // after Port123 and selection 124. Each key needs a module with at least three ports.
    const int sets[4] = {123, 124, 134, 234};
    for (int k = 0; k < 4; ++k)
        table.push_back(StartKey(ids[k], StringIdAt(StringId::Port123, k), 3, sets[k], 3));
    SetKeyTable(std::move(table));
}
