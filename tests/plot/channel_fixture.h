#pragma once

#include "channelfixture.h"
#include "plottest.h"

// The channel fixture with the application object the widgets need.
class ChannelWindowTest : public ChannelTest
{
  protected:
    void SetUp() override
    {
        EnsurePlotApp();
        ChannelTest::SetUp();
    }
};
