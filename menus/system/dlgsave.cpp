/*
 * Saves, recalls and deletes instrument states, channel states and trace data through a tree of
 * soft-key pages. The save/recall host supplies folders, file dialogs and the actual reading and
 * writing; the pages build paths, ask before replacing a slot and report failures. Whether a slot
 * is in use is never stored: each refresh looks for its file on disk. State slots are numbered
 * from 1 in file names and captions, while the host's list of slot names starts at 0. Saves and
 * recalls are refused during the power test, and recalls also while the instrument is being
 * reconnected.
 */
#include "menus/system/dlgsave.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>

#include "core/strings.h"
#include "menus/common/menuhost.h"
#include "menus/common/pages.h"
#include "menus/common/saverecallpages.h"
#include "menus/system/dlgsavesnp.h"
#include "ops/saverecall.h"
#include "platform/messagebox.h"
#include "ui/skinbtn.h"

namespace fs = std::filesystem;

namespace
{

constexpr const char* kAutoRecall = "Autorec.sta";
// Pairs of a description and a pattern separated by bars, ended by a double bar.
constexpr const char* kStateFilter = "State Files (*.sta)|*.sta||";
constexpr int kSlots = 10;
// Control ids of the slot keys 1..10, the same on the save and recall pages.
constexpr ControlId kSlotIds[kSlots] = {ControlId::StateSlot1, ControlId::StateSlot2, ControlId::StateSlot3,
                                        ControlId::StateSlot4, ControlId::StateSlot5, ControlId::StateSlot6,
                                        ControlId::StateSlot7, ControlId::StateSlot8, ControlId::StateSlot9,
                                        ControlId::StateSlot10};
// Rows of the slot pages after the slots.
constexpr int kAutoRow = 11;

constexpr const char* kNotAStateFile = "Only state files (*.sta) are deleted here.";

// A state file by its name: the extension ".sta" in any case.
bool IsStateFileName(const fs::path& path)
{
    // Only the last extension counts, so "a.sta.bak" is no state file while "A.STA" is one.
    std::string ext = path.extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char ch) { return char(std::tolower(ch)); });
    return ext == ".sta";
}

// Errors are dropped on purpose of the flow: if the folder can't be made, the write that follows
// fails and is reported there. A path without a folder part gives an empty string, which is
// skipped.
void EnsureFolder(const std::string& folder)
{
    std::error_code ec;
    if (!folder.empty())
        fs::create_directories(folder, ec);
}

std::string ParentFolder(const std::string& path)
{
    return fs::path(path).parent_path().string();
}

// An empty, missing or unreadable path counts as no folder; the error_code form keeps this from
// throwing.
bool IsFolder(const std::string& path)
{
    std::error_code ec;
    return !path.empty() && fs::is_directory(path, ec);
}

void ReportNotWritten(const std::string& path)
{
    platform::MessageBox("The file " + path + " could not be written.", LoadResString(StringId::Warning),
                         platform::kMbOk);
}

// A failed recall: a bad file, or one the measurement thread did not stop for.
void ReportRecallFailed()
{
    platform::MessageBox(SaveRecallHost().RecallNotTaken() ? kMeasurementBusyText : "File bad!", "",
                         platform::kMbOk);
}

// While the power test runs, no state is saved or recalled: the user is
// told so at once.
bool RefusedForPowerTest()
{
    // Shows its message as a side effect when it returns true, so in a chain of conditions it
    // belongs after the silent ones.
    if (!SaveRecallHost().IsPowerTestRunning())
        return false;
    platform::MessageBox(kMeasurementBusyText, "", platform::kMbOk);
    return true;
}

// The measurement thread, which a recall parks, is connecting to the
// instrument and serves no hand-shake: a recall then does nothing and tells
// nothing, as a remote one while the instrument is not connected (it would
// wait out the hand-shake and call a sound file bad).
bool RecallWaitsForInstrument()
{
    return SaveRecallHost().GetMeasureState() == MeasureState::Reconnect;
}

// A caption as a key shows it: the string table doubles "&" ("State && Cal").
std::string KeyCaptionText(StringId id)
{
    std::string text = LoadResString(id);
    // Erases one of the two characters and searches on behind the one that is kept, so "State &&
    // Cal" becomes "State & Cal" and four in a row become two. Starting again at the same place
    // would shrink those four to one.
    for (size_t at = text.find("&&"); at != std::string::npos; at = text.find("&&", at + 1))
        text.erase(at, 1);
    return text;
}

// The index is the save type code, 0 to 3, so the order must not change without the codes.
constexpr StringId kTypeCaptions[4] = {StringId::State, StringId::StateAndCal, StringId::StateAndTrace,
                                       StringId::All};

std::string SlotCaption(int slot)
{
    char text[64];
    // The caption from the string table serves as the format and must hold exactly one conversion
    // for an int. Longer captions are cut at 63 characters.
    std::snprintf(text, sizeof text, LoadResString(StringId::StateN).c_str(), slot);
    return text;
}

// A slot counts as named when its name differs from the default one. The host's list starts at 0,
// so slot 3 is looked up at index 2.
bool IsNamed(int slot)
{
    return SaveRecallHost().GetStateName(slot - 1) != DefaultStateName(slot);
}

std::string StatePath(const std::string& fileName)
{
    return FolderFile(SaveRecallHost().StateFolder(), fileName);
}

std::string ChannelPath(const std::string& name)
{
    return FolderFile(SaveRecallHost().ChannelFolder(), name);
}

// The rows of the ten slot keys; their captions are set by the page's refresh.
std::vector<KeyRow> SlotRows(int style, const std::function<void(int)>& press)
{
    // Each row keeps its own copy of press and of its slot number, since the rows outlive this
    // call and the loop variable. The caption 0 is a placeholder that the page's refresh replaces.
    std::vector<KeyRow> rows;
    for (int n = 1; n <= kSlots; ++n)
        rows.push_back(KeyRow::Action(kSlotIds[n - 1], 0, style, [press, n] { press(n); }));
    return rows;
}

// "State A" .. "State D" on the first four keys of a channel page.
void CaptionChannelKeys(CKeyTablePage& page)
{
    // Relies on the four channel keys being the first rows after the title, with key 0 standing
    // for slot 0.
    for (int slot = 0; slot < 4; ++slot)
        page.Key(slot).SetCaption(LoadResString(StringId::State) + " " + ops::ChannelSlotName(slot));
}

// Shows the parent with the cursor on the key that led here, then hides the page.
void BackTo(CBaseDlg* self, int controlId)
{
    ShowPageAndFocus(self->GetParentPanel(), controlId);
    self->hide();
}
} // namespace

// Slot 3 gives "State3.sta". Saving, recalling and the key refresh all build the name here, so
// they agree on the file.
std::string StateSlotFile(int slot)
{
    return "State" + std::to_string(slot) + ".sta";
}

// ---- root page

CDlgSave::CDlgSave(QWidget* parent) : CKeyTablePage(parent)
{
    // The pages are looked up when a key is used, not while the table is built, so they may be
    // created later than this one.
    SetKeyTable({
        BackRow(StringId::SaveRecall, ControlId::SaveRecall),
        KeyRow::SubPage(ControlId::SaveState, StringId::SaveState,
                        [] { return Pages::Find<CDlgSave_State>(); })
            .EnabledWithPage(),
        KeyRow::SubPage(ControlId::RecallState, StringId::RecallState,
                        [] { return Pages::Find<CDlgRecall_State>(); })
            .EnabledWithPage(),
        KeyRow::SubPage(ControlId::SaveChannel, StringId::SaveChannel,
                        [] { return Pages::Find<CDlgSave_Channel>(); })
            .EnabledWithPage(),
        KeyRow::SubPage(ControlId::RecallChannel, StringId::RecallChannel,
                        [] { return Pages::Find<CDlgRecall_Channel>(); })
            .EnabledWithPage(),
        KeyRow::Separator(ControlId::Separator2),
        KeyRow::SubPage(ControlId::SaveType, StringId::SaveType, [] { return Pages::Find<CDlgSave_Type>(); })
            .Style(KeyStyle::SubPageValue)
            .EnabledWithPage()
            .Value(
                []() -> KeyText
                {
                    const std::string caption = CDlgSave_Type::TypeCaption(CDlgSave_Type::GetSaveType());
                    // The caption is empty for a type code outside 0 to 3; nullopt then stands for
                    // having no text to show.
                    if (caption.empty())
                        return std::nullopt;
                    return caption;
                }),
        KeyRow::Action(ControlId::DeleteState, StringId::DeleteState, KeyStyle::Command,
                       [this] { OnDeleteState(); }),
        KeyRow::Action(ControlId::DeleteAllState, StringId::DeleteAllState, KeyStyle::Command,
                       [this] { OnDeleteAllState(); }),
        KeyRow::Separator(ControlId::Separator3),
        KeyRow::Action(ControlId::SaveTraceData, StringId::SaveTraceData, KeyStyle::Command,
                       [this] { OnSaveTraceData(); }),
        KeyRow::SubPage(ControlId::SaveDataToTouchstoneFile, StringId::SaveDataToTouchstoneFile,
                        [] { return Pages::Find<CDlgSave_Snp>(); })
            .EnabledWithPage(),
    });
}

void CDlgSave::OnDeleteState()
{
    FileChoice c;
    c.open = true;
    c.title = LoadResString(StringId::DeleteStateFile);
    c.defaultExt = "sta";
    c.fileName = "*.sta";
    c.filter = kStateFilter;
    c.folder = SaveRecallHost().StateFolder();
    if (const auto path = SaveRecallHost().ChooseFile(c))
    {
        // The dialog takes any name typed past its filter; the settings, the
        // factory data or a kit would go with no question asked.
        if (!IsStateFileName(*path))
        {
            platform::MessageBox(kNotAStateFile, LoadResString(StringId::Warning));
            return;
        }
        // A folder can carry the extension too, and remove would delete an empty one, so only
        // regular files pass. A failed removal is not reported.
        std::error_code ec;
        if (fs::is_regular_file(*path, ec))
            fs::remove(*path, ec);
    }
}

void CDlgSave::OnDeleteAllState()
{
    // The question comes before the folder is looked at, so it appears even if there is nothing to
    // delete.
    if (platform::MessageBox(LoadResString(StringId::DeleteAllStateFiles), LoadResString(StringId::Warning),
                             platform::kMbYesNo) != platform::kIdYes)
        return;
    DeleteAllStateFiles(SaveRecallHost().StateFolder());
}

// Takes each regular file with the state extension directly in the folder: slots, the auto recall
// file and states saved under free names. Subfolders are not entered.
void CDlgSave::DeleteAllStateFiles(const std::string& folder)
{
    std::error_code ec;
    if (folder.empty() || !fs::is_directory(folder, ec))
        return;
    // The files are collected first and removed afterwards, because whether a running directory
    // iterator notices removals is not specified.
    std::vector<fs::path> doomed;
    for (const fs::directory_entry& e : fs::directory_iterator(folder, ec))
        if (IsStateFileName(e.path()) && e.is_regular_file(ec))
            doomed.push_back(e.path());
    for (const fs::path& p : doomed)
        fs::remove(p, ec);
}

void CDlgSave::OnSaveTraceData()
{
    CSaveRecallHost& host = SaveRecallHost();
    FileChoice c;
    c.defaultExt = "CSV";
    c.fileName = "*.CSV";
    c.filter = "CSV Files (*.CSV)|*.CSV||";
    // The last folder used is offered only while it still exists. Otherwise the host's CSV folder
    // is taken, and created first so that the dialog can open in it.
    if (IsFolder(m_csvFolder))
        c.folder = m_csvFolder;
    else
    {
        c.folder = host.CsvFolder();
        EnsureFolder(c.folder);
    }
    const auto path = host.ChooseFile(c);
    if (!path)
        return;
    // Remembered before the write, so a failed save still brings the next dialog back to this
    // folder.
    m_csvFolder = ParentFolder(*path);
    if (!host.SaveCsv(*path))
        ReportNotWritten(*path);
}

// ---- Save State

CDlgSave_State::CDlgSave_State(QWidget* parent) : CKeyTablePage(parent)
{
    // The order of rows fixes the key indexes: slots 1 to 10 are keys 0 to 9, the separator is 10
    // and Auto Recall is 11, which kAutoRow relies on. A row inserted before it shifts them all.
    std::vector<KeyRow> rows{KeyRow::Title(ControlId::Title, StringId::SaveState, [this] { OnTitleKey(); })};
    for (KeyRow& r : SlotRows(9, [this](int n) { SaveStateFile(StateSlotFile(n), n); }))
        rows.push_back(std::move(r));
    rows.push_back(KeyRow::Separator(ControlId::Separator5));
    // The 11 lies above the slot numbers and marks a file without a slot: SaveStateFile then asks
    // a plain yes or no and offers no name.
    rows.push_back(KeyRow::Action(ControlId::AutoRecall, StringId::AutoRecall, KeyStyle::Radio,
                                  [this] { SaveStateFile(kAutoRecall, 11); }));
    rows.push_back(KeyRow::Separator(ControlId::Separator6));
    rows.push_back(
        KeyRow::Action(ControlId::StateFile, StringId::StateFile, KeyStyle::Radio, [this] { OnSaveAs(); }));
    SetKeyTable(std::move(rows));
}

void CDlgSave_State::OnTitleKey()
{
    // A name prompt may still be open from a slot key; it is closed first so that it does not stay
    // behind without its page.
    MenuHost().HideStringInput();
    BackTo(this, int(ControlId::SaveState));
}

void CDlgSave_State::RefreshKeys()
{
    // The base refresh works from the table, whose slot captions are placeholders. Captions, check
    // marks and names are therefore set after it.
    CKeyTablePage::RefreshKeys();
    for (int n = 1; n <= kSlots; ++n)
        Key(n - 1).SetCaption(SlotCaption(n));
    RefreshStateKeys();
}

// Creates the folder when needed, so the first save works on a fresh installation. False means the
// host could not save the state.
bool CDlgSave_State::Save(const std::string& path)
{
    EnsureFolder(ParentFolder(path));
    return SaveRecallHost().SaveState(path);
}

// Saves to a slot or to the auto recall file. A new file is saved at once, a slot also getting a
// name prompt. An existing auto recall file needs a Yes. An existing slot can be replaced, renamed
// or left alone.
void CDlgSave_State::SaveStateFile(const std::string& fileName, int n)
{
    if (RefusedForPowerTest())
        return;
    const std::string path = StatePath(fileName);
    bool save = false;
    if (!FileExists(path))
    {
        if (n >= 1 && n <= kSlots)
            PromptRename(n);
        save = true;
    }
    else if (n > kSlots)
        save = platform::MessageBox(LoadResString(StringId::StateFileAlreadyExistsDoYouWant),
                                    LoadResString(StringId::SaveState),
                                    platform::kMbYesNo | 0x30) == platform::kIdYes;
    else
    {
        // Yes overwrites the file, No only changes the name and leaves the stored state as it is,
        // and Cancel does neither.
        const int answer =
            platform::MessageBox(LoadResString(StringId::StateFileAlreadyExistsReplaceRenameOr),
                                 LoadResString(StringId::ReplaceOrRename), platform::kMbYesNoCancel | 0x20);
        if (answer == platform::kIdYes)
            save = true;
        else if (answer == platform::kIdNo)
            PromptRename(n);
    }
    if (save && !Save(path))
        ReportNotWritten(path);
    // Runs on each path past the power test check, even after Cancel or a failed write, so the
    // keys show what is on the disk.
    RefreshStateKeys();
}

// Sets the check marks from the files and shows a name only where the file exists and the name is
// not the default. A named slot needs the style with a value text, the others the plain one.
void CDlgSave_State::RefreshStateKeys()
{
    CSaveRecallHost& host = SaveRecallHost();
    for (int n = 1; n <= kSlots; ++n)
    {
        CSkinBtn& key = Key(n - 1);
        const bool exists = FileExists(StatePath(StateSlotFile(n)));
        key.SetCheck(exists ? 1 : 0);
        if (exists && IsNamed(n))
        {
            key.SetStyle(KeyStyle::RadioValue);
            key.SetValueText(host.GetStateName(n - 1));
        }
        else
        {
            // Puts the default back, so the name of a deleted state does not turn up again when
            // the slot is next used.
            host.SetStateName(n - 1, DefaultStateName(n));
            key.SetStyle(KeyStyle::Radio);
            key.SetValueText("");
        }
    }
    // The auto recall file has no name, only a check mark.
    Key(kAutoRow).SetCheck(FileExists(StatePath(kAutoRecall)) ? 1 : 0);
}

// Ignores an empty name and numbers outside 1 to 10. Giving a slot its default name is the way to
// unname it: the key returns to the plain style.
void CDlgSave_State::RenameStateKey(int n, const std::string& name)
{
    if (n < 1 || n > kSlots || name.empty())
        return;
    CSkinBtn& key = Key(n - 1);
    if (name != DefaultStateName(n))
    {
        key.SetStyle(KeyStyle::RadioValue);
        key.SetValueText(name);
    }
    else
    {
        key.SetStyle(KeyStyle::Radio);
        key.SetValueText("");
    }
    // The two calls count differently: the name list in memory takes n - 1, the writing call takes
    // n. For slot 1 these are 0 and 1.
    SaveRecallHost().SetStateName(n - 1, name);
    WriteStateName(n, name);
}

void CDlgSave_State::PromptRename(int n)
{
    // The name arrives through the callback, which holds this page's pointer, so the page has to
    // exist until the prompt is done.
    SaveRecallPagesHost().PromptStateName(n, [this, n](const std::string& text) { RenameStateKey(n, text); });
}

bool CDlgSave_State::WriteStateName(int n, const std::string& name)
{
    return SaveRecallHost().WriteStateName(n, name);
}

void CDlgSave_State::OnSaveAs()
{
    FileChoice c;
    c.defaultExt = "sta";
    c.fileName = "*.sta";
    c.filter = kStateFilter;
    c.folder = SaveRecallHost().StateFolder();
    EnsureFolder(c.folder);
    // The power test is checked only after the dialog has closed, since a test could have begun
    // while it was open.
    if (const auto path = SaveRecallHost().ChooseFile(c))
    {
        if (RefusedForPowerTest())
            return;
        if (!Save(*path))
            ReportNotWritten(*path);
        // The chosen file may be one of the slot files, so the slot keys are checked again.
        RefreshStateKeys();
    }
}

// ---- Recall State

CDlgRecall_State::CDlgRecall_State(QWidget* parent) : CKeyTablePage(parent)
{
    // Same order of rows as on the save page, so slot n is key n - 1 and Auto Recall key 11 here
    // too.
    std::vector<KeyRow> rows{BackRow(StringId::RecallState, ControlId::RecallState)};
    for (KeyRow& r : SlotRows(27, [this](int n) { RecallStateFile(StateSlotFile(n)); }))
        rows.push_back(std::move(r));
    rows.push_back(KeyRow::Separator(ControlId::Separator5));
    rows.push_back(KeyRow::Action(ControlId::RecallStateAutoRecall, StringId::AutoRecall, KeyStyle::Command,
                                  [this] { OnAutoRecall(); }));
    rows.push_back(KeyRow::Separator(ControlId::Separator6));
    rows.push_back(KeyRow::Action(ControlId::RecallStateStateFile, StringId::StateFile, KeyStyle::Command,
                                  [this] { OnRecallFromFile(); }));
    SetKeyTable(std::move(rows));
}

// The captions come last, after the base refresh, because the table holds only placeholders for
// them.
void CDlgRecall_State::RefreshKeys()
{
    RefreshRecallKeys();
    CKeyTablePage::RefreshKeys();
    for (int n = 1; n <= kSlots; ++n)
        Key(n - 1).SetCaption(SlotCaption(n));
}

void CDlgRecall_State::RecallStateFile(const std::string& fileName)
{
    CSaveRecallHost& host = SaveRecallHost();
    const std::string path = StatePath(fileName);
    // The silent reasons are tested first: a missing file, a recall already waiting, an instrument
    // being reconnected. The power test comes last because its check shows a message, which should
    // appear only if nothing else stops the recall.
    if (!FileExists(path) || host.GetMeasureState() == MeasureState::RecallWait ||
        RecallWaitsForInstrument() || RefusedForPowerTest())
        return;
    if (!host.RecallState(path))
        ReportRecallFailed();
}

void CDlgRecall_State::OnAutoRecall()
{
    RecallStateFile(kAutoRecall);
}

// A slot without a file is greyed, so an empty one can't be pressed. Names are only read here;
// unlike the save page, this one never resets them.
void CDlgRecall_State::RefreshRecallKeys()
{
    CSaveRecallHost& host = SaveRecallHost();
    for (int n = 1; n <= kSlots; ++n)
    {
        CSkinBtn& key = Key(n - 1);
        const bool exists = FileExists(StatePath(StateSlotFile(n)));
        key.setEnabled(exists);
        if (exists && IsNamed(n))
        {
            key.SetStyle(KeyStyle::Value);
            key.SetValueText(host.GetStateName(n - 1));
        }
        else
        {
            key.SetStyle(KeyStyle::Command);
            key.SetValueText("");
        }
    }
    Key(kAutoRow).setEnabled(FileExists(StatePath(kAutoRecall)));
}

void CDlgRecall_State::OnRecallFromFile()
{
    CSaveRecallHost& host = SaveRecallHost();
    FileChoice c;
    c.open = true;
    c.defaultExt = "sta";
    c.fileName = "*.sta";
    c.filter = kStateFilter;
    c.folder = host.StateFolder();
    EnsureFolder(c.folder);
    const auto path = host.ChooseFile(c);
    if (!path)
        return;
    // A typed name may not exist, and here the user is told, whereas a slot key just returns. In
    // the chain below the recall is tried only if neither check stops it, so the failure message
    // stands for a recall that was really attempted.
    if (!FileExists(*path))
        platform::MessageBox(LoadResString(StringId::FileNotExist), "", platform::kMbOk);
    else if (!RecallWaitsForInstrument() && !RefusedForPowerTest() && !host.RecallState(*path))
        ReportRecallFailed();
}

// ---- Save Type

CDlgSave_Type::CDlgSave_Type(QWidget* parent) : CKeyTablePage(parent)
{
    // The code gives the control id, counted from the first type key, and is also what a press
    // selects. The caption is a placeholder until RefreshKeys sets it.
    auto row = [this](int code) {
        return KeyRow::Radio(ControlIdAt(ControlId::SaveTypeFirst, code), 0,
                             [this, code] { SelectType(code); });
    };
    SetKeyTable({
        BackRow(StringId::SaveType, ControlId::SaveType)
            .Style(KeyStyle::TitleValue)
            .Value(
                []() -> KeyText
                {
                    const std::string caption = TypeCaption(GetSaveType());
                    if (caption.empty())
                        return std::nullopt;
                    return caption;
                }),
        row(0),
        row(1),
        row(2),
        row(3),
    });
}

void CDlgSave_Type::RefreshKeys()
{
    CKeyTablePage::RefreshKeys();
    // The rows stand in code order directly after the title, so the key index equals the type
    // code.
    for (int k = 0; k < 4; ++k)
        Key(k).SetCaption(TypeCaption(k));
    const int type = GetSaveType();
    // With an unknown code no key can be checked; marks and cursor stay as they are.
    if (type < 0 || type > 3)
        return;
    // Does nothing if the right key is already checked. Otherwise all four are set, so exactly one
    // mark remains.
    if (!Key(type).GetCheck())
        for (int k = 0; k < 4; ++k)
            Key(k).SetCheck(k == type ? 1 : 0);
    // The cursor counts positions in the page's own list of keys, which need not equal the type
    // code, so the position is looked up.
    const int nav = FindKeyIndex(&Key(type));
    if (nav >= 0)
        SetCurSel(nav);
}

void CDlgSave_Type::SetSaveType(int code)
{
    SaveRecallHost().SetSaveType(code);
}

int CDlgSave_Type::GetSaveType()
{
    return SaveRecallHost().GetSaveType();
}

// Any code outside 0 to 3 gives an empty string, which the callers turn into no value text.
std::string CDlgSave_Type::TypeCaption(int code)
{
    return code >= 0 && code < 4 ? KeyCaptionText(kTypeCaptions[code]) : std::string();
}

// The root page shows the type beside its Save Type key, so it is refreshed along with this one.
void CDlgSave_Type::SelectType(int code)
{
    SetSaveType(code);
    RefreshKeysOf(this);
    RefreshKeysOf(Pages::Find<CDlgSave>());
}

// ---- Save Channel and Recall Channel

CDlgSave_Channel::CDlgSave_Channel(QWidget* parent) : CKeyTablePage(parent)
{
    std::vector<KeyRow> rows{BackRow(StringId::SaveChannel, ControlId::SaveChannel)};
    // Each row captures its slot number by value, and its mark is worked out from the disk: it is
    // set when the channel file exists.
    for (int slot = 0; slot < 4; ++slot)
        rows.push_back(
            KeyRow::Radio(ControlIdAt(ControlId::ChannelStateFirst, slot), 0, [this, slot] { OnState(slot); })
                .Check([slot] { return FileExists(ChannelPath(ops::ChannelSlotName(slot))); }));
    SetKeyTable(std::move(rows));
}

void CDlgSave_Channel::RefreshKeys()
{
    CKeyTablePage::RefreshKeys();
    CaptionChannelKeys(*this);
}

// The name is the slot's letter, not a path; the file goes to the host's channel folder, which is
// created if needed.
bool CDlgSave_Channel::SaveChannelFile(const std::string& name)
{
    const std::string path = ChannelPath(name);
    EnsureFolder(ParentFolder(path));
    return SaveRecallHost().SaveChannel(path);
}

// An existing channel file is replaced without a question, unlike a state slot. The refresh at the
// end sets the mark of a slot used for the first time.
void CDlgSave_Channel::OnState(int slot)
{
    const std::string name = ops::ChannelSlotName(slot);
    if (RefusedForPowerTest())
        return;
    if (!SaveChannelFile(name))
        ReportNotWritten(ChannelPath(name));
    RefreshKeysOf(this);
}

CDlgRecall_Channel::CDlgRecall_Channel(QWidget* parent) : CKeyTablePage(parent)
{
    std::vector<KeyRow> rows{BackRow(StringId::RecallChannel, ControlId::RecallChannel)};
    // The file is looked up again on each evaluation of the rule, so a channel saved later becomes
    // available with the next refresh.
    for (int slot = 0; slot < 4; ++slot)
        rows.push_back(KeyRow::Radio(ControlIdAt(ControlId::ChannelStateFirst, slot), 0,
                                     [slot] { RecallChannelFile(ops::ChannelSlotName(slot)); })
                           .Enabled([slot] { return FileExists(ChannelPath(ops::ChannelSlotName(slot))); }));
    SetKeyTable(std::move(rows));
    // Greyed from the start, until a refresh applies the rule of the table.
    for (int slot = 0; slot < 4; ++slot)
        Key(slot).setEnabled(false);
}

void CDlgRecall_Channel::RefreshKeys()
{
    CKeyTablePage::RefreshKeys();
    CaptionChannelKeys(*this);
}

// Needs no page object, so it is static and can be called with just a slot name. A missing file or
// an instrument being reconnected ends it silently; the power test check follows last because it
// shows a message.
void CDlgRecall_Channel::RecallChannelFile(const std::string& name)
{
    const std::string path = ChannelPath(name);
    if (!FileExists(path) || RecallWaitsForInstrument() || RefusedForPowerTest())
        return;
    if (!SaveRecallHost().RecallChannel(path))
        ReportRecallFailed();
}
