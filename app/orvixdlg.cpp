/*
 * Builds the main window and owns what hangs on it: channels, their windows, the calibration kits
 * and the remote control. Create loads the data first, then makes the channels and starts the
 * worker threads and the remote control. A confirmed close stops both, and the destructor stops
 * them again before it frees windows and channels.
 */
#include "app/orvixdlg.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <algorithm>

#include "app/orvixapp.h"
#include "app/powercalfiles.h"
#include "app/settings.h"
#include "app/stateinifile.h"
#include "calibration/calkitfile.h"
#include "engine/instrumentvalues.h"
#include "engine/measureengine.h"
#include "model/graphdlgcontainer.h"
#include "platform/messagebox.h"
#include "plot/channelwnd.h"
#include "remote/remotecontrol.h"

COrvixDlg::COrvixDlg(QWidget* parent) : QWidget(parent)
{
    // The window class other processes look the main window up by.
    setObjectName("OrvixMain");
}

// The windows are deleted by hand because Qt would delete these children only in the QWidget
// destructor, which runs after the members, m_channels among them, are gone.
COrvixDlg::~COrvixDlg()
{
    StopRemoteControl();
    StopWorkerThreads();
    // The windows detach from their channels before the channels go.
    for (CChannelWnd* w : m_channelWindows)
        delete w;
    m_channelWindows.clear();
    m_channels.clear();
}

void COrvixDlg::StopRemoteControl()
{
    // Null until Create has made it. The object is kept after the stop, so a close followed by
    // destruction calls Stop twice.
    if (m_remoteControl)
        m_remoteControl->Stop();
}

void COrvixDlg::CreateChannels()
{
    // Every channel exists from the start; the channel layout shows them.
    // Until the display menus arrange more, channel 1 fills the window above
    // the 30-pixel bottom strip.
    for (int n = 0; n < std::max(1, g_MaxChannels); ++n)
    {
        auto channel = std::make_unique<CGraphDlgContainer>(n);
        channel->ApplyStimulus();
        channel->InitGraphsAndTraces();
        // The pointer given to the window stays valid when the unique_ptr moves into m_channels:
        // the container itself does not move.
        auto* window = new CChannelWnd(channel.get(), this);
        window->setGeometry(0, 0, width(), height() - 30);
        window->setVisible(n == 0);
        channel->UpdateStatusLine();
        m_channels.push_back(std::move(channel));
        m_channelWindows.push_back(window);
    }
}

CGraphDlgContainer* COrvixDlg::GetChannel(int n) const
{
    return n >= 0 && n < int(m_channels.size()) ? m_channels[size_t(n)].get() : nullptr;
}

CChannelWnd* COrvixDlg::GetChannelWindow(int n) const
{
    return n >= 0 && n < int(m_channelWindows.size()) ? m_channelWindows[size_t(n)] : nullptr;
}

void COrvixDlg::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    for (CChannelWnd* w : m_channelWindows)
        w->setGeometry(0, 0, width(), height() - 30);
}

bool COrvixDlg::Create()
{
    // The firmware version number comes from the version block that the
    // start-up connection read.
    DeriveFirmwareVersion();
    setWindowTitle(QString::fromStdString(theApp.m_strModel));
    // Sized before CreateChannels, which takes the channel windows' geometry from it: 768 less the
    // bottom strip gives a height of 738.
    resize(1024, 768);
    LoadCalKits();
    LoadPowerRecoupData();
    CreateChannels();
    StartWorkerThreads();
    show();
    m_remoteControl = std::make_unique<CRemoteControl>();
    m_remoteControl->Start(theApp.m_nVxi11Option != 0);
    // Signalled last, so a waiter finds the channels and the remote control set up.
    if (g_hInitOKEvent)
        g_hInitOKEvent->Set();
    return true;
}

void COrvixDlg::LoadCalKits()
{
    CCalKitFile::LoadCalKits(m_calKits.data(), theApp.m_strCalKitFolder);
}

CCalKit* COrvixDlg::GetCalKit(int index)
{
    return index >= 0 && index < int(m_calKits.size()) ? &m_calKits[size_t(index)] : nullptr;
}

bool COrvixDlg::ConfirmExit()
{
    const int answer = platform::MessageBox(CStateIniFile::LoadResString(114),
                                            CStateIniFile::LoadResString(113), platform::kMbYesNo);
    if (answer != platform::kIdYes)
        return false;
    // Set before quit, so that a close event arriving afterwards is accepted without asking again.
    m_exitConfirmed = true;
    StopWorkerThreads();
    QCoreApplication::quit();
    return true;
}

void COrvixDlg::closeEvent(QCloseEvent* event)
{
    if (m_exitConfirmed || ConfirmExit())
    {
        StopRemoteControl();
        StopWorkerThreads();
        event->accept();
    }
    else
        event->ignore();
}
