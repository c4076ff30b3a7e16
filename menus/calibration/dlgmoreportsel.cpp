/*
 * Offers four port check keys over flags kept in the active channel, so the page stores no
 * selection itself. A press goes through FlipPort, which writes the inverted flag and then
 * refreshes the keys, whose check marks read the channel again.
 */
#include "menus/calibration/dlgmoreportsel.h"

#include "menus/calibration/calwizardpage.h"
#include "menus/calibration/dlgportextensions.h"
#include "menus/common/menuhost.h"
#include "model/channel.h"
#include "model/instrumentvalues.h"

CDlgMorePortSel::CDlgMorePortSel(QWidget* parent) : CKeyTablePage(parent)
{
    std::vector<KeyRow> table{BackRow(StringId::SelectPort, ControlId::AutoPortExtensionSelectPort,
                                      {HostPanel<CDlgCalibration_PortExtensions_Auto>, Back::Parent})};
    static const char* const kCaptions[4] = {"1", "2", "3", "4"};
    for (int p = 0; p < 4; ++p)
        table.push_back(KeyRow::Action(ControlIdAt(ControlId::SelectPortFirst, p), kCaptions[p],
                                       KeyStyle::Check, [this, p] { FlipPort(p); })
                            .Check(
                                [p]
                                {
                                    // Without an active channel the key shows unchecked, and
                                    // FlipPort then changes nothing.
                                    const CChannel* c = MenuChannel(-1);
                                    return c && c->GetAutoPortExtSelected(p) != 0;
                                })
                            .HideWhen([p] { return p >= 2 && Instrument().portCount == 2; }));
    SetKeyTable(std::move(table));
}

// The port is zero-based: the key captioned 3 passes 2. The refresh comes after the write so the
// mark shows the new flag.
void CDlgMorePortSel::FlipPort(int port)
{
    if (CChannel* c = MenuChannel(-1))
        c->SetAutoPortExtSelected(port, c->GetAutoPortExtSelected(port) ? 0 : 1);
    RefreshKeys();
}
