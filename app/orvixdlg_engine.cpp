// The main window's measurement engine: it sweeps the channels shown.

#include <QMetaObject>

#include <algorithm>

#include "app/orvixapp.h"
#include "app/orvixdlg.h"
#include "engine/instrumentvalues.h"
#include "engine/measureengine.h"
#include "engine/measurethread.h"
#include "model/graphdlgcontainer.h"
#include "plot/channelwnd.h"

void COrvixDlg::StartWorkerThreads()
{
    // Without an instrument (demonstration mode) there is nothing to sweep.
    if (m_engine || theApp.m_nDemoMode != 0)
        return;
    m_measureHost = std::make_unique<CBasicMeasureHost>();
    std::vector<CGraphDlgContainer*> channels;
    int shown = 0;
    for (size_t n = 0; n < m_channels.size(); ++n)
    {
        channels.push_back(m_channels[n].get());
        // Channels are shown from the first one on: those are swept.
        if (size_t(shown) == n && n < m_channelWindows.size() && m_channelWindows[n] &&
            !m_channelWindows[n]->isHidden())
            ++shown;
    }
    m_measureHost->SetChannelCount(std::max(shown, 1));
    m_measureHost->SetChannels(channels);
    // Repaints happen on the interface thread.
    m_measureHost->SetInvalidateHandler(
        [this](int index)
        {
            QMetaObject::invokeMethod(
                this,
                [this, index]
                {
                    if (CChannelWnd* w = GetChannelWindow(index))
                        w->update();
                },
                Qt::QueuedConnection);
        });
    g_LinkConnected = g_Connected ? 1 : 0;
    m_engine = std::make_unique<CMeasureEngine>(*m_measureHost);
    m_engine->Start();
}

void COrvixDlg::StopWorkerThreads()
{
    if (!m_engine)
        return;
    m_engine->Stop();
    m_engine.reset();
}
