// What the Save/Recall pages reach of the main window: its data folders,
// state and channel-state files, CSV and Touchstone exports, the slot names
// in "SysConfig.dat", the save type and the program's file dialog.
#include <QDir>
#include <QString>
#include <memory>

#include "app/mainwindow/mainwindow.h"
#include "core/appconfig.h"
#include "core/globals.h"
#include "core/strings.h"
#include "core/uihandover.h"
#include "formats/touchstone.h"
#include "menus/common/saverecallpages.h"
#include "platform/profile.h"
#include "ui/dlgstringinput.h"
#include "ui/simplefiledialog.h"

namespace
{
// Each folder accessor below passes its configured text through here, so callers get the folder
// without slashes at its end.
std::string Trimmed(std::string folder)
{
    // The size test comes first, so an empty string never reaches back() and the root "/" stays as
    // it is. "/data/state//" loses two characters and becomes "/data/state".
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    return folder;
}
} // namespace

// Stands between the save and recall pages and the main window, handing nearly every call on to
// it. The window creates this object with itself as the argument and owns it.
class CMainSaveRecallHost : public CSaveRecallPagesHost
{
  public:
    explicit CMainSaveRecallHost(CMainWindow& dlg) : m_dlg(dlg) {}

    // The folders are read from the configuration at each call and not kept here, so a changed
    // setting shows in the next call.
    std::string StateFolder() const override { return Trimmed(Config().m_strStateFolder); }
    std::string ChannelFolder() const override { return Trimmed(Config().m_strChannelFolder); }
    std::string CsvFolder() const override { return Trimmed(Config().m_strCsvFolder); }
    std::string FixtureSimFolder() const override { return Trimmed(Config().m_strFixtureSimFolder); }

    bool SaveState(const std::string& path) override { return m_dlg.SaveStateFile(path); }
    bool RecallState(const std::string& path) override { return m_dlg.RecallStateFile(path); }
    bool SaveChannel(const std::string& path) override { return m_dlg.SaveActiveChannelStateFile(path); }
    bool RecallChannel(const std::string& path) override { return m_dlg.RecallActiveChannelStateFile(path); }
    bool RecallNotTaken() const override { return m_dlg.RecallNotTaken(); }
    bool SaveCsv(const std::string& path) override { return m_dlg.SaveCsv(path); }
    bool SaveTouchstone(const std::string& path, int ports, int arg, const ops::SnpWriterSettings& w) override
    {
        // The writer settings go into the shared record before the save call, which is not given
        // them as an argument. They stay there afterwards.
        SnpSaveSettings& s = TouchstoneSaveSettings();
        s.formatText = w.formatText;
        s.mixedMode = w.mixedMode;
        s.mixedSelection1 = w.mixedSelection1;
        s.mixedSelection2 = w.mixedSelection2;
        s.mixedSelection3 = w.mixedSelection3;
        return m_dlg.SaveTouchstone(path, ports, arg, m_dlg.GetActiveChannel());
    }

    bool SaveScreenImage(const std::string& path) override { return m_dlg.SaveScreenImage(path); }
    void PostRecall(const std::string& path, bool channel, std::function<void()> carriedOut) override
    {
        // The path travels with the message: set on the user-interface
        // thread, which alone reads it, each recall loads its own file.
        // Whether the message is handled or dropped unhandled (the program
        // closing), the link's next command stops waiting once it is gone.
        std::shared_ptr<void> handled(nullptr,
                                      [carriedOut = std::move(carriedOut)](void*)
                                      {
                                          // This runs as the deleter of a null shared pointer,
                                          // which the standard calls even for null once the last
                                          // copy is gone. An empty function is skipped, as calling
                                          // it would throw.
                                          if (carriedOut)
                                              carriedOut();
                                      });
        CMainWindow* dlg = &m_dlg;
        // The message body never uses the captured "handled"; holding the copy is what delays the
        // notice until the message itself is destroyed.
        PostToThreadOf(dlg,
                       [dlg, path, channel, handled]
                       {
                           g_RequestFilePath = path;
                           if (channel)
                               dlg->OnRecallChannelState();
                           else
                               dlg->OnRecallState();
                       });
    }
    void ResetOpcTaskEnd() override { m_dlg.ResetOpcTaskEnd(); }
    void SignalOpcTaskEnd() override { m_dlg.SignalOpcTaskEnd(); }

    std::string GetStateName(int i) const override { return m_dlg.GetStateName(i); }
    void SetStateName(int i, const std::string& name) override { m_dlg.SetStateName(i, name); }
    bool WriteStateName(int slot, const std::string& name) override
    {
        // The slot number becomes part of the key, so slot 3 is written as "State3". Only the file
        // entry is written here; SetStateName is a separate call.
        return platform::WriteProfileString("StateFile", "State" + std::to_string(slot), name,
                                            Config().SysConfigPath());
    }

    void PromptStateName(int slot, std::function<void(const std::string&)> confirm) override
    {
        // Without a string input panel of this type the prompt does not open, and confirm is never
        // called.
        auto* text = qobject_cast<CDlgStringInput*>(m_dlg.StringInput());
        if (!text)
            return;
        // A panel open in another mode gives way to this one.
        m_dlg.HideStringInput();
        CMainWindow* dlg = &m_dlg;
        text->SetMode(2);
        text->SetStateSlot(slot);
        // Slots count from 1 here but GetStateName from 0, so slot 3 reads index 2. Both functions
        // hold copies of what they use, since the name is entered after this method has returned.
        text->SetModeTarget(2, {[dlg](int n) { return dlg->GetStateName(n - 1); },
                                [confirm](int, const std::string& entered)
                                {
                                    if (confirm)
                                        confirm(entered);
                                }});
        m_dlg.ShowStringInput(LoadResString(StringId::RenameStateButtonsName), 2);
    }

    // The save type is reached through static functions, so it does not belong to one window
    // object.
    int GetSaveType() const override { return CMainWindow::GetSaveType(); }
    void SetSaveType(int type) override { CMainWindow::SetSaveType(type); }
    MeasureState GetMeasureState() const override { return m_dlg.GetMeasureState(); }
    bool IsPowerTestRunning() const override { return m_dlg.IsPowerTestRunning(); }

    void ShowPortPanel(int ports, const std::string& title, CBaseDlg* target, int entry) override
    {
        // Port counts other than 1, 2 and 3 open no panel and report nothing.
        if (ports == 1)
            m_dlg.ShowSourceOnePortPanel(title, target, entry);
        else if (ports == 2)
            m_dlg.ShowSourceTwoPortPanel(title, target, entry);
        else if (ports == 3)
            m_dlg.ShowSourceThreePortPanel(title, target, entry);
    }

    std::optional<std::string> ChooseFile(const FileChoice& c) override
    {
        // An answer found here ends the call before a dialog is built.
        if (auto answer = HandledFileChoice(c))
            return *answer;
        CSimpleFileDialog dialog(c.open, c.defaultExt, c.fileName, c.filter, &m_dlg);
        if (!c.title.empty())
            dialog.setWindowTitle(QString::fromStdString(c.title));
        if (!c.folder.empty())
            dialog.setDirectory(QString::fromStdString(c.folder));
        if (dialog.DoModal() != 1)
            return std::nullopt;
        const std::string path = dialog.GetPathName();
        // Accepting with no path counts as cancelling, so a path taken from the dialog is never
        // empty.
        if (path.empty())
            return std::nullopt;
        return path;
    }

  private:
    CMainWindow& m_dlg;
};

void CMainWindow::InstallSaveRecallHost()
{
    // Repeated calls register the same object again and do not build a second one.
    if (!m_saveRecallHost)
        m_saveRecallHost = std::make_unique<CMainSaveRecallHost>(*this);
    SetSaveRecallHost(m_saveRecallHost.get());
}

void CMainWindow::WithdrawSaveRecallHost()
{
    // A host registered by someone else is left in place. The object itself is kept, so a later
    // install can register it again.
    if (m_saveRecallHost && &SaveRecallHost() == m_saveRecallHost.get())
        SetSaveRecallHost(nullptr);
}
