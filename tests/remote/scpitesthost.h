#pragma once

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "remote/core/scpicommandrecord.h"
#include "remote/core/scpierrorqueue.h"
#include "remote/core/scpimessage.h"
#include "remote/core/scpireply.h"
#include "remote/core/scpistatus.h"

#include "scpiprogramregistry.h"
#include "scpirecordinghost.h"


// Captures the replies of one link and resets the remote state around a test.
class ScpiFixture : public ::testing::Test
{
  protected:
    CTestHost host;
    CTestMenuHost menuHost{host};
    ScpiProgramRegistry registry;

    void SetUp() override
    {
        ScpiSetHost(&host);
        SetMenuHost(&menuHost);
        g_ScpiErrorQueue.Clear();
        // The status registers as after power on, the power-on event read.
        ScpiStatus().PowerOn();
        ScpiStatus().ClearEvents();
        ScpiDataFormat = kScpiFormatAscii;
        ScpiByteOrder = kScpiOrderNormal;
        RemoteModeFlag = 0;
        RemoteHookEnabled = 0;
        ScpiSetReplySink(kScpiSourceTcp,
                         [this](const char* b, std::size_t n)
                         {
                             std::lock_guard lock(m_lock);
                             m_out.append(b, n);
                         });
    }
    void TearDown() override
    {
        ScpiSetReplySink(kScpiSourceTcp, nullptr);
        ScpiSetHost(nullptr);
        SetMenuHost(nullptr);
        ResetFormat();
    }
    static void ResetFormat()
    {
        ScpiDataFormat = kScpiFormatAscii;
        ScpiByteOrder = kScpiOrderNormal;
    }

    // Executes a message as the TCP link does; returns what was sent back.
    std::string Run(const std::string& message)
    {
        {
            std::lock_guard lock(m_lock);
            m_out.clear();
        }
        ScpiExecuteTcpMessage(registry, message);
        std::lock_guard lock(m_lock);
        return m_out;
    }

    // The oldest queued error as SYST:ERR? answers it, without the line feed.
    static std::string NextError()
    {
        std::string reply;
        ScpiSystemErrorQuery(reply);
        return reply;
    }

  private:
    std::mutex m_lock;
    std::string m_out;
};
