#pragma once

#include <map>
#include <string>

#include "ui/keytablepage.h"

class CChannel;

// The Display page: the look of the channels and traces of the active
// channel, data into memory, normalize, the channel title, screen update,
// grid and MultiScreen.
class CDlgDisplay : public CKeyTablePage
{
    Q_OBJECT

  public:
    static constexpr int kKeyCount = 22;

    explicit CDlgDisplay(QWidget* parent = nullptr);

    // The page a key opens (Active Trace/Channel, Allocate Channels, Num of
    // Traces, Allocate Traces, Display, Data Math) in place of the one built
    // for it; a key without its page stays disabled.
    void SetSubPage(int keyId, CBaseDlg* page);

    void RefreshKeys() override;
    void OnDataToMemory();
    void OnNormalize();
    void OnTitleLabel();
    void OnEditTitleLabel();
    void OnUpdate();
    void OnGrid();
    void OnMultiScreen();
    void OnSplitSetting();
    void OnTitleKey();
    // Maximize Channel and Maximize Trace of the Active Trace/Channel keys:
    // the shortcut keys and the menu items run them as the host's page
    // actions, a double click in a graph directly.
    void OnMaximizeChannel();
    void OnMaximizeTrace();
    // The two modes set as asked, with the layout and the pages that show
    // them brought along; the handlers above and the remote setters share
    // them. Maximize-channel is left to the callers' checks.
    static void ApplyMaximizeChannel(int on);
    static void ApplyMaximizeTrace(CChannel& channel, int on);
    // A double click in a graph of the channel: maximise the channel when
    // several channels share the screen, else the trace (both when leaving
    // a maximised channel whose trace is maximised). Nothing without the page.
    static void ToggleMaximizeOnDoubleClick(int channel);
    // Makes trace t (0-based) of channel c (0-based) the active trace: the
    // channel's and the main window's, the channel's graphs laid out again,
    // the graph that shows t takes it as its active trace with its scale,
    // and the pages that follow the active trace refreshed. The Previous and
    // Next Trace keys and remote trace selection share it. Runs on the
    // user-interface thread; nothing for a channel or trace that is not there.
    static void ActivateTrace(int channel, int trace);

  protected:
    void OpenSubPage(CBaseDlg& page) override;

  private:
    CBaseDlg* SubPage(int keyId) const;
    void CopyDataToMemory(bool normalize);

    std::map<int, CBaseDlg*> m_subPages;
};
