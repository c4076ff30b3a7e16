// The main window's measurement engine: it sweeps the channels shown.

#include <QMetaObject>

#include <algorithm>

#include "app/orvixapp.h"
#include "app/orvixdlg.h"
#include "engine/externaltrigger.h"
#include "engine/instrumentvalues.h"
#include "engine/measureengine.h"
#include "engine/measurethread.h"
#include "engine/triggerboxopen.h"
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
    // A trigger box that is plugged in already counts as arrived; its
    // trigger messages are handled on the interface thread.
    int boxes = 0;
    OpenTriggerBox(m_measureHost->TriggerBox(), boxes,
                   [this](unsigned, int wParam, int lParam)
                   {
                       QMetaObject::invokeMethod(
                           this,
                           [this, wParam, lParam]
                           {
                               if (m_measureHost)
                                   OnExternalTrigger(*m_measureHost, wParam, lParam);
                           },
                           Qt::QueuedConnection);
                   });
    g_TriggerBoxPresent = boxes > 0 ? 1 : 0;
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
    if (m_measureHost)
        m_measureHost->TriggerBox().Close();
    g_TriggerBoxPresent = 0;
}
