#pragma once

#include <QWidget>

#include <array>
#include <memory>
#include <vector>

#include "calibration/calkit.h"

class QCloseEvent;
class QResizeEvent;
class CRemoteControl;
class CBasicMeasureHost;
class CChannelWnd;
class CGraphDlgContainer;
class CMeasureEngine;

// The main window. This form carries the title, the confirmed exit, remote
// control and the channels with their windows (channel 1 shown); the panels,
// events and worker threads join it as they are built.
class COrvixDlg : public QWidget
{
    Q_OBJECT

  public:
    explicit COrvixDlg(QWidget* parent = nullptr);
    ~COrvixDlg() override;

    // Creates and shows the window (modeless); true when it exists.
    bool Create();
    // Asks "Do you want to exit?"; Yes ends the program.
    bool ConfirmExit();

    // The channels (one per channel number of the capacity) and their windows.
    CGraphDlgContainer* GetChannel(int n) const;
    CChannelWnd* GetChannelWindow(int n) const;

    // The measurement engine (orvixdlg_engine.cpp): the measurement and
    // display-refresh threads start after the channels exist and stop
    // before they go.
    void StartWorkerThreads();
    void StopWorkerThreads();
    CBasicMeasureHost* MeasureHost() const { return m_measureHost.get(); }

    // The calibration kits: slots 0..32 are the kit files' (37 slots).
    void LoadCalKits();
    CCalKit* GetCalKit(int index);

  protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    void StopRemoteControl();
    void CreateChannels();

    bool m_exitConfirmed = false;
    std::unique_ptr<CRemoteControl> m_remoteControl; // TCP 5025 and VXI-11
    std::vector<std::unique_ptr<CGraphDlgContainer>> m_channels;
    std::vector<CChannelWnd*> m_channelWindows;
    std::unique_ptr<CBasicMeasureHost> m_measureHost;
    std::unique_ptr<CMeasureEngine> m_engine;
    std::array<CCalKit, 37> m_calKits;
};
