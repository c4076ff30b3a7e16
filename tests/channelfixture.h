#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "core/settings.h"
#include "model/channel.h"
#include "model/instrumentvalues.h"

// Puts the process-wide instrument values a channel reads back to those of a
// four-port instrument with the full capacity, and restores them afterwards.
class ChannelTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        m_saved = {g_PortCount, g_PortPairCount, g_MaxTraces, g_MaxPoints, g_MinFrequency, g_MaxFrequency};
        g_PortCount = 4;
        g_PortPairCount = 6;
        g_MaxTraces = 16;
        g_MaxPoints = 20001;
        g_MinFrequency = 1e6;
        g_MaxFrequency = 8.5e9;
        CChannel::ResetColorTables();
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

    // A channel as the main window leaves it: window initialised, stimulus applied.
    static std::unique_ptr<CChannel> MakeChannel(int index = 0)
    {
        auto ch = std::make_unique<CChannel>(index);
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
