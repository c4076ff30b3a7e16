/*
 * Shared helpers for the fixture simulator pages, working on the simulator of the active channel.
 * They turn its settings into key texts, pass a changed setting on to the channel, the pane and
 * the pages, and run the two side trips a page can start: a file dialog and the port choice panel.
 * A page changes the simulator first and calls FixtureChanged afterwards, as that reads the state
 * it finds.
 */
#include "menus/analysis/fixturekeys.h"

#include <filesystem>

#include "core/datapath.h"
#include "core/siformat.h"
#include "core/strings.h"
#include "fixture/fixturesimulator.h"
#include "menus/analysis/dlganalysis.h"
#include "menus/analysis/dlgfixture.h"
#include "menus/common/menuhost.h"
#include "menus/common/pages.h"
#include "menus/response/dlgmeasurement.h"
#include "model/channel.h"
#include "model/trace.h"
#include "ops/fixture.h"
#include "ops/saverecallhost.h"
#include "platform/messagebox.h"
#include "ui/dmessagebox.h"
#include "ui/softkeyhost.h"

CFixtureSimulator* ActiveFixture()
{
    CChannel* c = MenuChannel(-1);
    return c ? c->GetFixtureSimulator() : nullptr;
}

// Keeps the member pointer, not the state: the switch is asked again on each reading, and without
// a simulator the row gets no text.
std::function<KeyText()> SwitchValue(bool (CFixtureSimulator::*on)() const)
{
    return FixtureValue([on](const CFixtureSimulator& f) { return std::string(OnOffText((f.*on)())); });
}

void FixtureChanged()
{
    if (CChannel* c = MenuChannel(-1))
    {
        c->RefreshCorrectionState();
        MenuHost().ShowFixturePane(c->GetChannelIndex());
    }
    // The two menus are refreshed even when hidden, other panels only while visible. A menu on
    // show can be in the list twice; it is then just read twice.
    std::vector<CBaseDlg*> pages{Pages::Find<CDlgAnalysis_Fixture>(), Pages::Find<CDlgAnalysis>()};
    for (CBaseDlg* page : SoftKeyHost().Panels())
        if (page && page->isVisible())
            pages.push_back(page);
    for (CBaseDlg* page : pages)
        if (page)
            page->RefreshKeys();
}

void FixtureChanged(CChannel& channel, const std::vector<std::string>& shownBefore)
{
    // The caller must take shownBefore ahead of its change. An equal list skips the parameter
    // step, and only the general refresh below runs.
    if (ops::ShownParameters(channel) != shownBefore)
    {
        const CTrace* active = channel.GetTrace(channel.GetActiveTrace());
        CDlgMeasurement::AfterParameterChange(channel.GetChannelIndex(),
                                              active ? active->GetParameterName() : std::string());
    }
    FixtureChanged();
}

std::string UnitValueText(double value, const char* unit)
{
    std::string prefix, text;
    FormatSIValue(value, prefix, text);
    return text + unit;
}

std::string ShownFileName(const std::string& path)
{
    // Either separator ends the folder part: "a/b\c.s2p" gives "c.s2p".
    const size_t slash = path.find_last_of("/\\");
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    // A bare ".s2p" has 4 characters and gives "-", as does an empty path; "a.s2p" has 5 and is
    // shown.
    return name.size() > 4 ? name : "-";
}

std::optional<std::string> ChooseS2pFile(CBaseDlg& page)
{
    FileChoice c;
    c.open = true;
    c.defaultExt = "s2p";
    c.fileName = "*.s2p";
    c.filter = "2-Port Touchstone Files (*.s2p)|*.s2p||";
    c.folder = SaveRecallHost().FixtureSimFolder();
    // With ec a file system error is not thrown: if the folder cannot be created, the dialog still
    // opens.
    std::error_code ec;
    if (!c.folder.empty())
        std::filesystem::create_directories(c.folder, ec);
    const std::optional<std::string> path = SaveRecallHost().ChooseFile(c);
    if (!path)
    {
        page.RefreshKeys();
        return std::nullopt;
    }
    if (!std::filesystem::is_regular_file(*path, ec))
    {
        CdMessageBox(LoadResString(StringId::FileNotExist), "", platform::kMbOk, &page).Show();
        return std::nullopt;
    }
    // The simulator reads user networks only inside the data folders; a
    // file elsewhere is refused for that, not for its data.
    std::string confined;
    if (!ConfineToDataFolders(*path, FixtureSimFolder(), confined))
    {
        CdMessageBox(kOutsideDataFoldersText, "", platform::kMbOk, &page).Show();
        return std::nullopt;
    }
    return path;
}

void OpenPortChoice(CBaseDlg& page, int key, PortChoice mode)
{
    CDlgAnalysis_Fixture_SelectPort* ports = Pages::Find<CDlgAnalysis_Fixture_SelectPort>();
    if (!ports)
        return;
    // Caller and parent are set before the panel is shown, and the page hides last. Without a port
    // page the calling page stays on show.
    ports->SetCaller(&page, key, mode);
    ports->SetParentPanel(&page);
    SoftKeyHost().ShowMenuPanel(ports);
    page.hide();
}

int PortListKey(int index)
{
    static constexpr ControlId kPairKeys[12] = {ControlId::Pair12, ControlId::Pair13, ControlId::Pair14,
                                                ControlId::Pair21, ControlId::Pair23, ControlId::Pair24,
                                                ControlId::Pair31, ControlId::Pair32, ControlId::Pair34,
                                                ControlId::Pair41, ControlId::Pair42, ControlId::Pair43};
    // Index 0 gives Pair12, 11 gives Pair43, and 12 is offset 0 from PortComboFirst.
    return index < 12 ? int(kPairKeys[index]) : ControlIdAt(ControlId::PortComboFirst, index - 12);
}
