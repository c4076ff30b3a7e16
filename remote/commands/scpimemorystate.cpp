// MMEMory's states: the instrument and channel states and the save type.
#include <cctype>
#include <filesystem>
#include <string>

#include "ops/saverecall.h"
#include "ops/saverecallhost.h"
#include "remote/commands/scpimemory.h"
#include "remote/core/scpicommon.h"
#include "remote/core/scpierrorqueue.h"
#include "remote/core/scpihost.h"
#include "remote/core/scpiparams.h"

namespace fs = std::filesystem;

namespace scpimemory
{
namespace
{
// "A" .. "D" (lower case too when `anyCase`), or -1.
int Letter(const std::string& text, bool anyCase)
{
    if (text.size() != 1)
        return -1;
    const char c = anyCase ? char(std::toupper(static_cast<unsigned char>(text[0]))) : text[0];
    return c >= 'A' && c <= 'D' ? c - 'A' : -1;
}
// A recall needs the instrument (the measurement thread stops for it); without one
// nothing is recalled, and the client is told so.
bool ConnectedForRecall()
{
    if (ScpiHost().InstrumentConnected())
        return true;
    ScpiPushError(-200, kScpiNotConnected);
    return false;
}
// While the power test runs no state is saved (its channel is at the
// test's settings) or recalled (the measurement thread serves no recall):
// refused at once, the client told why.
bool RefusedForPowerTest()
{
    if (!SaveRecallHost().IsPowerTestRunning())
        return false;
    ScpiPushError(-200, kMeasurementBusyText);
    return true;
}
// Posts the recall of a state (channel false) or channel file that is there,
// while an instrument is connected and no power test runs.
void PostRecall(const std::string& path, bool channel)
{
    if (!Exists(path))
    {
        ScpiPushError(-256);
        return;
    }
    if (!ConnectedForRecall() || RefusedForPowerTest())
        return;
    SaveRecallHost().ResetOpcTaskEnd();
    SaveRecallHost().PostRecall(path, channel, ScpiBeginPostedWork(ScpiCommandSource));
}
} // namespace

void StoreState(const std::string& name)
{
    std::string path;
    if (name.find('a') == std::string::npos)
    {
        ScpiPushError(-257);
        return;
    }
    if (!StorePath(name, "State", FileKind::State, path) || RefusedForPowerTest())
        return;
    StoreWithOpc(path, [&](CSaveRecallHost& host) { return host.SaveState(path); });
}

void LoadState(const std::string& name)
{
    std::string path;
    if (!NamePath(name, "State", 2, path))
        return;
    PostRecall(path, false);
}

void LoadChannel(const std::string& text, bool coefficients)
{
    const int slot = Letter(text, false);
    if (slot < 0)
    {
        ScpiPushError(-220);
        return;
    }
    const std::string name = ops::ChannelSlotName(slot);
    const std::string path = FolderFile(SaveRecallHost().ChannelFolder(), name);
    if (coefficients)
    {
        // The Recall Channel key's work: a file that is there into the
        // active channel. A bad one is queued, as a posted recall's is: the
        // page's "File bad!" box would hold the command, and every link,
        // until someone at the instrument closed it.
        if (RefusedForPowerTest())
            return;
        bool failed = false;
        bool notTaken = false;
        OnUi(
            [&]
            {
                failed = FileExists(path) && !SaveRecallHost().RecallChannel(path);
                notTaken = failed && SaveRecallHost().RecallNotTaken();
            });
        if (notTaken)
            ScpiPushError(-200, kMeasurementBusyText);
        else if (failed)
            ScpiPushError(100);
        return;
    }
    PostRecall(path, true);
}

void StoreChannel(const std::string& text)
{
    const int slot = Letter(text, true);
    if (slot < 0)
    {
        ScpiPushError(-220);
        return;
    }
    if (RefusedForPowerTest())
        return;
    // The Save Channel key's work, its failure reported to the client.
    const std::string path = FolderFile(SaveRecallHost().ChannelFolder(), ops::ChannelSlotName(slot));
    Write(path, [&] { return SaveRecallHost().SaveChannel(path); });
    ScpiHost().RefreshPage("SaveChannel");
}

void ClearChannels()
{
    const std::string folder = SaveRecallHost().ChannelFolder();
    for (int slot = 0; slot < 4; ++slot)
    {
        const std::string path = FolderFile(folder, ops::ChannelSlotName(slot));
        std::error_code ec;
        if (!folder.empty() && fs::is_regular_file(path, ec))
            fs::remove(path, ec);
    }
    ScpiHost().RefreshPage("SaveChannel");
}

void StoreSaveType(const std::string& text)
{
    static constexpr struct
    {
        const char* shortForm;
        const char* longForm;
    } kWords[4] = {{"STAT", "STATe"}, {"CST", "CSTate"}, {"DST", "DSTate"}, {"CDST", "CDSTate"}};
    for (int code = 0; code < 4; ++code)
        if (ScpiIsWord(text, kWords[code].shortForm, kWords[code].longForm))
        {
            OnUi(
                [code]
                {
                    SaveRecallHost().SetSaveType(code);
                    ScpiHost().RefreshPage("SaveType");
                });
            return;
        }
    ScpiPushError(-220);
}

std::string SaveTypeWord()
{
    switch (SaveRecallHost().GetSaveType())
    {
    case 1:
        return "CSTate";
    case 2:
        return "DSTate";
    case 3:
        return "CDSTate";
    default:
        return "STATe";
    }
}
} // namespace scpimemory
