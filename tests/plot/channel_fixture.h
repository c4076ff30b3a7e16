#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "app/settings.h"
#include "engine/instrumentvalues.h"
#include "model/graphdlgcontainer.h"
#include "plottest.h"

// The process-wide instrument values a channel reads, those of a four-port
// instrument with full capacity, put back after each test.
class ChannelWindowTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        EnsurePlotApp();
        m_saved = {g_PortCount, g_PortPairCount, g_MaxTraces, g_MaxPoints, g_MinFrequency, g_MaxFrequency};
        g_PortCount = 4;
        g_PortPairCount = 6;
        g_MaxTraces = 16;
        g_MaxPoints = 20001;
        g_MinFrequency = 1e6;
        g_MaxFrequency = 8.5e9;
        CGraphDlgContainer::ResetColorTables();
    }
    void TearDown() override
    {
        g_PortCount = m_saved.ports;
        g_PortPairCount = m_saved.pairs;
        g_MaxTraces = m_saved.traces;
        g_MaxPoints = m_saved.points;
        g_MinFrequency = m_saved.fmin;
        g_MaxFrequency = m_saved.fmax;
    }

    static std::unique_ptr<CGraphDlgContainer> MakeChannel(int index = 0)
    {
        auto ch = std::make_unique<CGraphDlgContainer>(index);
        ch->ApplyStimulus();
        ch->InitGraphsAndTraces();
        return ch;
    }

  private:
    struct Saved
    {
        int ports, pairs, traces, points;
        double fmin, fmax;
    } m_saved{};
};
