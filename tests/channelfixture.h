#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "core/settings.h"
#include "model/channel.h"
#include "model/instrumentvalues.h"
#include "tests/fullinstrument.h"

// Puts the process-wide instrument values a channel reads back to those of a
// four-port instrument with the full capacity, and restores them afterwards.
class ChannelTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        m_saved = {Instrument().portCount,    Instrument().portPairCount, g_MaxTraces, g_MaxPoints,
                   Instrument().minFrequency, Instrument().maxFrequency};
        fullinstrument::SetUp();
        CChannel::ResetColorTables();
    }
    void TearDown() override
    {
        Instrument().portCount = m_saved.ports;
        Instrument().portPairCount = m_saved.pairs;
        g_MaxTraces = m_saved.traces;
        g_MaxPoints = m_saved.points;
        Instrument().minFrequency = m_saved.fmin;
        Instrument().maxFrequency = m_saved.fmax;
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
