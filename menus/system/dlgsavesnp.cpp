/*
 * Lets the user choose port count, ports, number format and mixed mode for a Touchstone file, then
 * saves it through the host. The main page and its sub-pages share one settings object, reached
 * through CDlgSave_Snp::Settings(). A sub-page writes its choice there and then presses its own
 * title key to go back, while the main page derives its key texts from the same object. Mixed-mode
 * choices are stored as positions in a list rebuilt from the port count and the fixture topology,
 * so a stored position has to be checked against the current list. Saving runs the busy and sweep
 * checks, asks for a path, writes, and reports the result.
 */
#include "menus/system/dlgsavesnp.h"

#include <cstdio>
#include <filesystem>

#include "core/strings.h"
#include "fixture/fixturesimulator.h"
#include "menus/common/menuhost.h"
#include "menus/common/pages.h"
#include "menus/common/saverecallpages.h"
#include "model/channel.h"
#include "model/instrumentvalues.h"
#include "platform/messagebox.h"
#include "ui/dlgsourceport.h"
#include "ui/returnrules.h"
#include "ui/skinbtn.h"

namespace fs = std::filesystem;

namespace
{
// Set by the type page's constructor and cleared by its destructor, so it is null while no such
// page exists. The main page's type row reads it on demand through a lambda.
CDlgSave_Snp_Type* g_type = nullptr;

// Rows of the Touchstone page.
constexpr int kPortRow = 1;

// Indexed by port count minus one, so a count of 0 must be ruled out before the lookup.
constexpr StringId kTypeCaptions[4] = {StringId::OnePortS1p, StringId::TwoPortS2p, StringId::ThreePortS3p,
                                       StringId::FourPortS4p};
constexpr StringId kPortCaptions[4] = {StringId::SelectPortS1p, StringId::SelectPortS2p,
                                       StringId::SelectPortS3p, StringId::SelectPortS4p};
// The position in this table is what the settings store as the pair: 4 means "2-4". Reordering the
// entries would change the meaning of stored choices. The same holds for the triples below.
constexpr const char* kPairs[6] = {"1-2", "1-3", "1-4", "2-3", "2-4", "3-4"};
constexpr const char* kTriples[4] = {"1-2-3", "1-2-4", "1-3-4", "2-3-4"};
// These texts are the stored setting itself and are compared literally. The displayed captions
// come from the parallel table below, which must keep the same order.
constexpr const char* kFormats[3] = {"Real-Imaginary", "Magnitude-Angle", "dB-Angle"};
constexpr StringId kFormatCaptions[3] = {StringId::RealImaginary, StringId::MagnitudeAngle,
                                         StringId::DBAngle};

// Turns the stored format text into its localized caption. A text outside the table is returned
// unchanged.
std::string FormatCaption(const std::string& text)
{
    for (int i = 0; i < 3; ++i)
        if (text == kFormats[i])
            return LoadResString(kFormatCaptions[i]);
    return text;
}

// Every k-element choice of the modes, in order of their positions.
void Choose(const std::vector<std::string>& modes, int k, size_t from, std::string label, int taken,
            std::vector<std::string>& out)
{
    // A branch that runs out of modes before reaching k adds nothing, so asking for more modes
    // than exist gives an empty list.
    if (taken == k)
    {
        out.push_back(label);
        return;
    }
    // Continuing from i + 1 keeps positions ascending, so no mode repeats and no combination
    // appears in a second order. The first mode is taken without a leading dash.
    for (size_t i = from; i < modes.size(); ++i)
        Choose(modes, k, i + 1, taken == 0 ? modes[i] : label + "-" + modes[i], taken + 1, out);
}
} // namespace

// Lists the labels a mixed-mode file of this size can use. For 2 ports and topology 1 the result
// is "S1-C2", "S1-D2", "C2-D2". The order matters because the settings store a position in it. Two
// modes out of four give six labels, the longest list possible here and the number of keys on the
// mixed-mode page.
std::vector<std::string> MixedModeChoices(int ports, int topology)
{
    std::vector<std::string> modes;
    switch (topology)
    {
    case 1:
        modes = {"S1", "C2", "D2"};
        break;
    case 3:
        modes = {"S1", "S2", "C3", "D3"};
        break;
    case 4:
        modes = {"C1", "D1"};
        break;
    // Also reached with 0, which ActiveTopology() returns when there is no channel or no fixture
    // simulator.
    default:
        modes = {"C1", "D1", "C2", "D2"};
        break;
    }
    std::vector<std::string> out;
    if (ports >= 1 && ports <= 4)
        Choose(modes, ports, 0, "", 0, out);
    return out;
}

// ---- Touchstone page

CDlgSave_Snp::CDlgSave_Snp(QWidget* parent) : CKeyTablePage(parent)
{
    SetKeyTable({
        BackRow(StringId::SaveDataToTouchstoneFile, ControlId::SaveDataToTouchstoneFile),
        KeyRow::SubPage(ControlId::SnpType, StringId::SnpType, [] { return g_type; })
            .Style(KeyStyle::SubPageValue)
            .EnabledWithPage()
            .Value(
                []() -> KeyText
                {
                    // A type text that yields 0 ports shows no value, which also keeps the table
                    // index from becoming -1.
                    const int ports = ops::SnpTypePorts(Settings().typeText);
                    if (ports == 0)
                        return std::nullopt;
                    return LoadResString(kTypeCaptions[ports - 1]);
                }),
        KeyRow::Action(ControlId::SnpSelectPort, 0, KeyStyle::SubPageValue, [this] { OnSelectPort(); })
            .Value([] { return SelectionText(); })
            .Enabled([] { return ops::SnpTypePorts(Settings().typeText) != 4; }),
        KeyRow::SubPage(ControlId::SnpFormat, StringId::SnpFormat,
                        [] { return Pages::Find<CDlgSave_Snp_Format>(); })
            .Style(KeyStyle::SubPageValue)
            .EnabledWithPage()
            .Value([] { return FormatCaption(Settings().formatText); }),
        KeyRow::Action(ControlId::MixedMode, StringId::MixedMode, KeyStyle::Value, [this] { OnMixedMode(); })
            .Value([] { return OnOffText(Settings().mixedMode); })
            .Enabled(MixedModeAvailable),
        KeyRow::Action(ControlId::SaveFile, StringId::SaveFile, KeyStyle::Command, [this] { OnSaveFile(); }),
    });
    // Builds a handler that stores the panel's entry in the given settings field, so the three
    // port panels share one piece of code. For one port the entry is the port number itself; for
    // pairs and triples it is a zero-based table position.
    auto write = [](int ops::TouchstoneChoices::*field)
    { return [field](CBaseDlg&, int entry) { Settings().*field = entry; }; };
    CDlgSourceOnePort::Rules().Add(
        {IsPanel(this), write(&ops::TouchstoneChoices::port), int(ControlId::SnpSelectPort), {}});
    CDlgSourceTwoPort::Rules().Add(
        {IsPanel(this), write(&ops::TouchstoneChoices::pair), int(ControlId::SnpSelectPort), {}});
    CDlgSourceThreePort::Rules().Add(
        {IsPanel(this), write(&ops::TouchstoneChoices::triple), int(ControlId::SnpSelectPort), {}});
}

ops::TouchstoneChoices& CDlgSave_Snp::Settings()
{
    return ops::Touchstone();
}

bool CDlgSave_Snp::MixedModeAvailable()
{
    CChannel* c = MenuChannel(-1);
    return c && c->IsFixtureSimEnabled() && c->HasBalancedTrace();
}

int CDlgSave_Snp::ActiveTopology()
{
    CChannel* c = MenuChannel(-1);
    const CFixtureSimulator* f = c ? c->GetFixtureSimulator() : nullptr;
    return f ? f->GetBalancedTopology() : 0;
}

// Produces the text of the port selection key. The plain port text is worked out first and
// replaced only if mixed mode is on and the stored position exists in the current list.
std::string CDlgSave_Snp::SelectionText()
{
    ops::TouchstoneChoices& s = Settings();
    const int ports = ops::SnpTypePorts(s.typeText);
    std::string text;
    switch (ports)
    {
    case 1:
        text = std::to_string(s.port);
        break;
    case 2:
        text = s.pair >= 0 && s.pair < 6 ? kPairs[s.pair] : "";
        break;
    case 3:
        text = s.triple >= 0 && s.triple < 4 ? kTriples[s.triple] : "";
        break;
    case 4:
        text = "1-2-3-4";
        break;
    default:
        break;
    }
    if (s.mixedMode && ports >= 1 && ports <= 3)
    {
        const std::vector<std::string> labels = MixedModeChoices(ports, ActiveTopology());
        const int index = s.mixedSelection[size_t(ports - 1)];
        // The stored position can outlive a topology change. Position 5 is valid for two ports
        // with four modes, but topology 1 offers just three pairs; the plain text then stays.
        if (index >= 0 && index < int(labels.size()))
            text = labels[size_t(index)];
    }
    return text;
}

// Corrects the shared mixed-mode flag before the base class refreshes, so that the rows see the
// corrected value. A flag cleared here stays off until the user turns it on again.
void CDlgSave_Snp::RefreshKeys()
{
    ops::TouchstoneChoices& s = Settings();
    if (!MixedModeAvailable())
        s.mixedMode = 0;
    const int topology = ActiveTopology();
    // Topology 4 has two modes and topology 1 has three, too few for the sizes tested below.
    const int ports = ops::SnpTypePorts(s.typeText);
    // No mixed-mode file of that size for the topology.
    if (s.mixedMode && ((ports == 3 && topology == 4) || (ports == 4 && (topology == 1 || topology == 4))))
        s.mixedMode = 0;
    CKeyTablePage::RefreshKeys();
    // The row is built without a caption because the wording depends on the port count, so it is
    // set after the base refresh.
    if (ports >= 1)
        Key(kPortRow).SetCaption(LoadResString(kPortCaptions[ports - 1]));
}

// Opens the mixed-mode page or the plain port panel, then hides this page. Four ports leave
// nothing to choose, so the call returns with this page still visible.
void CDlgSave_Snp::OnSelectPort()
{
    CDlgSave_Snp_Mixed_PortSel* mixedPage = Pages::Find<CDlgSave_Snp_Mixed_PortSel>();
    ops::TouchstoneChoices& s = Settings();
    const int ports = ops::SnpTypePorts(s.typeText);
    if (ports < 1 || ports > 3)
        return;
    const bool mixed = s.mixedMode && MixedModeAvailable() && !(ports == 3 && ActiveTopology() == 4);
    if (mixed && mixedPage)
    {
        // The mode is the port count minus one. The page builds its labels from it, so it has to
        // be set before the page is shown.
        mixedPage->SetMode(ports - 1);
        mixedPage->show();
    }
    else
    {
        // Passes the current choice in the same form in which the panel handlers registered in the
        // constructor store it.
        const int entry = ports == 1 ? s.port : ports == 2 ? s.pair : s.triple;
        SaveRecallPagesHost().ShowPortPanel(ports, LoadResString(StringId::SelectPort), this, entry);
    }
    hide();
}

// The refresh may clear the flag again at once, for instance with four ports and topology 1.
void CDlgSave_Snp::OnMixedMode()
{
    Settings().mixedMode = Settings().mixedMode ? 0 : 1;
    RefreshKeys();
}

// Gives year, month, day, hour, minute and second in local time without separators; 14:07:09 ends
// the name in "140709". Two calls within the same second give the same name.
std::string CDlgSave_Snp::MakeDefaultFileName(std::time_t when)
{
    std::tm local{};
    localtime_r(&when, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y%m%d%H%M%S", &local);
    return text;
}

// Returns true when the caller must stop, after showing the notice. A missing channel counts as
// having no sweep.
bool CDlgSave_Snp::RefuseWithoutSweep()
{
    const CChannel* c = MenuChannel(-1);
    if (c && c->IsSweepDataValid())
        return false;
    ShowNoSweep();
    return true;
}

bool CDlgSave_Snp::RefuseWhilePowerTest()
{
    if (!SaveRecallHost().IsPowerTestRunning())
        return false;
    ShowPowerTestBusy();
    return true;
}

void CDlgSave_Snp::ShowPowerTestBusy()
{
    platform::MessageBox(kMeasurementBusyText, "", platform::kMbOk);
}

void CDlgSave_Snp::ShowNoSweep()
{
    MenuHost().SetPaneText(ops::kNoSweepPane, LoadResString(StringId::SweepInProgress));
    MenuHost().SetPaneState(ops::kNoSweepPane, 1);
}

void CDlgSave_Snp::OnSaveFile()
{
    ops::TouchstoneChoices& s = Settings();
    // The error-code overload keeps an unreachable folder from throwing; it simply counts as not
    // existing.
    const bool lastExists = [&]
    {
        std::error_code ec;
        return !s.lastFolder.empty() && fs::is_directory(s.lastFolder, ec);
    }();
    const std::string name = MakeDefaultFileName(std::time(nullptr));
    // The power test is checked first, and short-circuiting means the user gets at most one of the
    // two notices.
    if (RefuseWhilePowerTest() || RefuseWithoutSweep())
        return;
    const int ports = ops::SnpTypePorts(s.typeText);
    if (ports == 0)
        return;
    // For two ports this gives "s2p", and the filter below becomes "2-Port Touchstone Files
    // (*.s2p)|*.s2p||".
    const std::string ext = "s" + std::to_string(ports) + "p";
    FileChoice c;
    c.defaultExt = ext;
    c.fileName = name + "." + ext;
    c.filter = std::to_string(ports) + "-Port Touchstone Files (*." + ext + ")|*." + ext + "||";
    if (lastExists)
        c.folder = s.lastFolder;
    else
    {
        c.folder = SaveRecallHost().FixtureSimFolder();
        // Errors are ignored on purpose: failing to create the default folder does not stop the
        // file dialog from opening.
        std::error_code ec;
        if (!c.folder.empty())
            fs::create_directories(c.folder, ec);
    }
    const auto path = SaveRecallHost().ChooseFile(c);
    if (!path)
        return;
    // Remembered before writing, so the next dialog starts in this folder even if the write fails.
    s.lastFolder = fs::path(*path).parent_path().string();
    // The user is told where the file went, or that it could not be written.
    // (Without a sweep the status bar has said so already.)
    const CChannel* channel = MenuChannel(-1);
    // SaveCurrentStatus() already shows a notice for a busy instrument or a missing sweep, so the
    // branches below avoid a second message for those cases.
    const ops::SaveStatus status = SaveCurrentStatus(*path);
    if (status == ops::SaveStatus::Written)
        platform::MessageBox("Saved to " + *path, LoadResString(StringId::Notice));
    else if (status != ops::SaveStatus::Busy && channel && channel->IsSweepDataValid())
        platform::MessageBox("Could not write " + *path, LoadResString(StringId::Notice));
}

bool CDlgSave_Snp::SaveCurrent(const std::string& path)
{
    return SaveCurrentStatus(path) == ops::SaveStatus::Written;
}

// Hands the host's writer to ops::SaveTouchstone as a callback and shows the notices for the two
// refusals. Any other outcome is only returned, leaving its message to the caller.
ops::SaveStatus CDlgSave_Snp::SaveCurrentStatus(const std::string& path)
{
    const ops::SaveStatus status = ops::SaveTouchstone(
        path, Settings(), MenuChannel(-1),
        [](const std::string& file, int ports, int selection, const ops::SnpWriterSettings& w)
        { return SaveRecallHost().SaveTouchstone(file, ports, selection, w); });
    if (status == ops::SaveStatus::NoSweep)
        ShowNoSweep();
    else if (status == ops::SaveStatus::Busy)
        ShowPowerTestBusy();
    return status;
}

// ---- Touchstone Type page

CDlgSave_Snp_Type::CDlgSave_Snp_Type(QWidget* parent) : CKeyTablePage(parent)
{
    g_type = this;
    // Evaluated through HideWhen, this removes the three- and four-port rows on a two-port
    // instrument.
    auto twoPorts = [] { return Instrument().portCount == 2; };
    auto row = [this](ControlId id, int ports)
    {
        return KeyRow::Radio(id, kTypeCaptions[ports - 1], [this, ports] { SelectType(ports); })
            .Check([ports] { return CDlgSave_Snp::Settings().typeText == ops::SnpTypeText(ports); });
    };
    SetKeyTable({
        BackRow(StringId::TouchstoneType, ControlId::SnpType, {Back::To<CDlgSave_Snp>})
            .Style(KeyStyle::TitleValue)
            .Value(
                []() -> KeyText
                {
                    const int ports = ops::SnpTypePorts(CDlgSave_Snp::Settings().typeText);
                    if (ports == 0)
                        return std::nullopt;
                    return LoadResString(kTypeCaptions[ports - 1]);
                }),
        row(ControlId::OnePortS1p, 1),
        row(ControlId::TwoPortS2p, 2),
        row(ControlId::ThreePortS3p, 3).HideWhen(twoPorts),
        row(ControlId::FourPortS4p, 4).HideWhen(twoPorts),
    });
}

CDlgSave_Snp_Type::~CDlgSave_Snp_Type()
{
    // The check keeps an older page from clearing the pointer of one created later.
    if (g_type == this)
        g_type = nullptr;
}

void CDlgSave_Snp_Type::SelectType(int ports)
{
    CDlgSave_Snp::Settings().typeText = ops::SnpTypeText(ports);
    // The title key's row leads back to the main page, so the choice must be stored before it is
    // pressed.
    PressKey(kTitleKeyId);
}

// ---- Touchstone Format page

CDlgSave_Snp_Format::CDlgSave_Snp_Format(QWidget* parent) : CKeyTablePage(parent)
{
    static constexpr ControlId kIds[3] = {ControlId::RealImaginary, ControlId::MagnitudeAngle,
                                          ControlId::DBAngle};
    std::vector<KeyRow> rows{BackRow(StringId::SnpFormat, ControlId::SnpFormat, {Back::To<CDlgSave_Snp>})
                                 .Style(KeyStyle::TitleValue)
                                 .Value([] { return FormatCaption(CDlgSave_Snp::Settings().formatText); })};
    for (int i = 0; i < 3; ++i)
        rows.push_back(KeyRow::Radio(kIds[i], kFormatCaptions[i],
                                     [this, i]
                                     {
                                         SetFormat(kFormats[i]);
                                         PressKey(kTitleKeyId);
                                     }));
    SetKeyTable(std::move(rows));
    // Creating the page sets the shared format to this default, replacing whatever was there. It
    // follows SetKeyTable so the keys exist if the refresh reaches this page.
    SetFormat("Real-Imaginary");
}

// These radio rows have no Check callback, so the marks are set here from the stored text. If the
// matching key is unmarked, all three are rewritten so that exactly one ends up marked; an unknown
// text leaves them as they are.
void CDlgSave_Snp_Format::RefreshKeys()
{
    CKeyTablePage::RefreshKeys();
    const std::string& text = CDlgSave_Snp::Settings().formatText;
    for (int i = 0; i < 3; ++i)
        if (text == kFormats[i] && !Key(i).GetCheck())
            for (int k = 0; k < 3; ++k)
                Key(k).SetCheck(k == i ? 1 : 0);
}

void CDlgSave_Snp_Format::SetFormat(const std::string& text)
{
    CDlgSave_Snp::Settings().formatText = text;
    RefreshKeysOf(Pages::Find<CDlgSave_Snp_Format>());
}

// ---- mixed-mode port page

CDlgSave_Snp_Mixed_PortSel::CDlgSave_Snp_Mixed_PortSel(QWidget* parent) : CKeyTablePage(parent)
{
    std::vector<KeyRow> rows{BackRow(StringId::SelectPort, ControlId::SnpSelectPort,
                                     {Back::To<CDlgSave_Snp>})};
    for (int k = 0; k < 6; ++k)
        rows.push_back(KeyRow::Radio(ControlIdAt(ControlId::MixedPortFirst, k), 0,
                                     [this, k] { SelectItem(k); }));
    SetKeyTable(std::move(rows));
}

// Fills the six fixed keys from the current list and blanks and disables the rest. One port with
// topology 1 uses three keys, "S1", "C2" and "D2".
void CDlgSave_Snp_Mixed_PortSel::RefreshKeys()
{
    CKeyTablePage::RefreshKeys();
    const std::vector<std::string> labels = MixedModeChoices(m_mode + 1, CDlgSave_Snp::ActiveTopology());
    for (int k = 0; k < 6; ++k)
    {
        const bool used = k < int(labels.size());
        Key(k).SetCaption(used ? labels[size_t(k)] : "");
        Key(k).setEnabled(used);
    }
}

void CDlgSave_Snp_Mixed_PortSel::SetMode(int mode)
{
    m_mode = mode;
}

void CDlgSave_Snp_Mixed_PortSel::SelectItem(int index)
{
    // Each port count keeps its own position, so switching the type does not lose the others. The
    // range test protects the array index; outside it nothing is stored, but the page still goes
    // back.
    if (m_mode >= 0 && m_mode <= 2)
        CDlgSave_Snp::Settings().mixedSelection[size_t(m_mode)] = index;
    PressKey(kTitleKeyId);
}
