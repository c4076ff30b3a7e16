// From the main menu with the keyboard, as a user sets up a measurement:
// S21, Log Mag, start 1 GHz and stop 2 GHz with the unit keys, 401 points,
// auto scale, a single trigger, then continuous. After each step the model
// holds what the keys say.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>
#include <QScreen>
#include <cmath>

#include "core/globals.h"
#include "menus/common/pages.h"
#include "menus/menutesthost.h"
#include "menus/response/dlgformat.h"
#include "menus/response/dlgmeasurement.h"
#include "menus/response/dlgscale.h"
#include "menus/system/dlgstimulus.h"
#include "menus/system/dlgsweepsetup.h"
#include "menus/system/dlgtrigger.h"
#include "pagepictures.h"
#include "plot/channelwnd.h"

namespace
{
constexpr int kMeasurementKey = 1014, kFormatKey = 1015, kScaleKey = 1019, kStimulusKey = 1002,
              kSweepSetupKey = 1104;

constexpr const char* kPictures = "menus";

void SavePicture(QWidget* w, const QString& name)
{
    EXPECT_TRUE(SavePagePicture(w, kPictures, name)) << name.toStdString();
}

TEST(MenuKeySequence, MeasurementSetUpFromTheMainMenu)
{
    MenuTestHost host;
    CChannel& ch = host.Channel();
    CTrace& trace = host.Trace();
    trace.SetFormat("Phase");

    // Measurement: S21.
    ASSERT_TRUE(host.Press(kMeasurementKey));
    ASSERT_EQ(host.Active(), Pages::Find<CDlgMeasurement>());
    ASSERT_TRUE(host.Press(1568));
    EXPECT_EQ(trace.GetParameterName(), "S21");
    EXPECT_EQ(Pages::Find<CDlgMeasurement>()->TitleKey().GetValueText(), "S21");
    SavePicture(Pages::Find<CDlgMeasurement>(), "measurement");
    host.PressTitle();
    ASSERT_EQ(host.Active(), host.mainMenu);
    EXPECT_EQ(host.mainMenu->Key(0).GetValueText(), "S21");

    // Format: Log Mag.
    ASSERT_TRUE(host.Press(kFormatKey));
    ASSERT_TRUE(host.Press(1017));
    EXPECT_EQ(trace.GetFormatName(), "Log Mag");
    EXPECT_EQ(trace.GetDisplayType(), DisplayType::Rectangular);
    EXPECT_EQ(host.reformats, 1);
    SavePicture(Pages::Find<CDlgFormat>(), "format");
    host.PressTitle();

    // Stimulus: 1 GHz .. 2 GHz typed with the unit keys.
    ASSERT_TRUE(host.Press(kStimulusKey));
    ASSERT_TRUE(host.Press(1101));
    ASSERT_FALSE(host.bar->isHidden());
    host.Type("1G");
    EXPECT_TRUE(host.bar->isHidden());
    ASSERT_TRUE(host.Press(1103));
    host.Type("2G");
    EXPECT_DOUBLE_EQ(ch.GetStartStimulus(), 1e9);
    EXPECT_DOUBLE_EQ(ch.GetStopStimulus(), 2e9);
    EXPECT_DOUBLE_EQ(ch.GetCenterStimulus(), 1.5e9);
    EXPECT_DOUBLE_EQ(ch.GetSpanStimulus(), 1e9);
    EXPECT_EQ(host.GetStatusLabel(0, 0), "Start 1GHz");
    EXPECT_EQ(host.GetStatusLabel(0, 4), "Stop 2GHz");
    SavePicture(Pages::Find<CDlgStimulus>(), "stimulus");
    host.PressTitle();

    // Sweep Setup: 401 points.
    ASSERT_TRUE(host.Press(kSweepSetupKey));
    ASSERT_TRUE(host.Press(1122));
    host.Type("401\n");
    EXPECT_EQ(ch.GetPoints(), 401);
    ASSERT_EQ(ch.GetStimulusPointCount(), 401);
    const double* x = ch.GetStimulusArray();
    EXPECT_DOUBLE_EQ(x[0], 1e9);
    EXPECT_DOUBLE_EQ(x[200], 1.5e9);
    EXPECT_DOUBLE_EQ(x[400], 2e9);
    EXPECT_EQ(Pages::Find<CDlgSweepSetup>()->Key(2).GetValueText(), "401");
    SavePicture(Pages::Find<CDlgSweepSetup>(), "sweep_setup");
    host.PressTitle();

    // A measured trace from -43.2 dB to -3.1 dB; Scale: AutoScale.
    for (int i = 0; i < 401; ++i)
        trace.SetFormattedPoint(i, -43.2 + 40.1 * i / 400.0);
    ASSERT_TRUE(host.Press(kScaleKey));
    ASSERT_TRUE(host.Press(1131));
    EXPECT_DOUBLE_EQ(trace.GetScalePerDiv(), 10);
    EXPECT_DOUBLE_EQ(trace.GetRefValue(), -20);
    EXPECT_EQ(trace.GetRefPosition(), 5);
    EXPECT_EQ(trace.GetDivisions(), 10);
    EXPECT_EQ(Pages::Find<CDlgScale>()->Key(4).GetValueText(), "10dB/Div");
    SavePicture(Pages::Find<CDlgScale>(), "scale");
    host.PressTitle();

    // Trigger: Single, then Continuous.
    ASSERT_TRUE(host.Press(kSweepSetupKey));
    ASSERT_TRUE(host.Press(1106));
    ASSERT_EQ(host.Active(), Pages::Find<CDlgTrigger>());
    ch.GetSweepParameters()->SetRunModeChanged(0);
    ASSERT_TRUE(host.Press(1169));
    EXPECT_EQ(ch.GetSweepParameters()->GetRunMode(), 1);
    EXPECT_EQ(ch.GetSweepParameters()->GetRunModeChanged(), 1);
    EXPECT_TRUE(ch.IsTriggerSingle());
    // Only Continuous shows as such.
    EXPECT_EQ(Pages::Find<CDlgTrigger>()->Key(0).GetCheck(), 1);
    EXPECT_EQ(host.GetPaneText(4), "Meas");
    ASSERT_TRUE(host.Press(1170));
    EXPECT_EQ(ch.GetSweepParameters()->GetRunMode(), 2);
    EXPECT_TRUE(ch.IsTriggerContinuous());
    EXPECT_EQ(Pages::Find<CDlgTrigger>()->Key(2).GetCheck(), 1);
    EXPECT_EQ(Pages::Find<CDlgTrigger>()->TitleKey().GetValueText(), "Continuous");
    SavePicture(Pages::Find<CDlgTrigger>(), "trigger");

    // Everything set stays set.
    EXPECT_EQ(trace.GetParameterName(), "S21");
    EXPECT_EQ(trace.GetFormatName(), "Log Mag");
    EXPECT_EQ(ch.GetPoints(), 401);
    EXPECT_DOUBLE_EQ(ch.GetStartStimulus(), 1e9);
    SavePicture(&host.window, "column");
}

void Pump()
{
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents();
}

// The same steps with the channel's window beside the column: its graph
// draws the trace on the scale the keys set, and its labels show the range.
TEST(MenuKeySequence, ChannelWindowShowsWhatTheKeysSet)
{
    MenuTestHost host;
    CChannel& ch = host.Channel();
    CChannelWnd wnd(&ch, &host.window);
    wnd.setGeometry(0, 0, 1280 - 152, 770);
    wnd.show();
    Pump();
    ASSERT_TRUE(host.Press(kMeasurementKey));
    ASSERT_TRUE(host.Press(1568));
    host.PressTitle();
    ASSERT_TRUE(host.Press(kStimulusKey));
    ASSERT_TRUE(host.Press(1101));
    host.Type("1G");
    ASSERT_TRUE(host.Press(1103));
    host.Type("2G");
    host.PressTitle();
    ASSERT_TRUE(host.Press(kSweepSetupKey));
    ASSERT_TRUE(host.Press(1122));
    host.Type("401\n");
    host.PressTitle();
    // A band-pass response as the engine would leave it: 0 dB at 1.5 GHz.
    {
        std::lock_guard lock(TraceDataCritSect);
        double* y = host.Trace().GetFormattedData();
        for (int i = 0; i < 401; ++i)
        {
            const double f = ch.GetStimulusArray()[i];
            const double x = (f - 1.5e9) / 0.1e9;
            y[i] = -10 * std::log10(1 + std::pow(x, 6));
        }
    }
    ASSERT_TRUE(host.Press(kScaleKey));
    ASSERT_TRUE(host.Press(1131));
    Pump();
    EXPECT_EQ(wnd.GetStatusLabel(0), "Start 1GHz");
    EXPECT_EQ(wnd.GetStatusLabel(4), "Stop 2GHz");
    const CTrace& t = host.Trace();
    EXPECT_GT(t.GetScalePerDiv(), 0);
    SavePicture(&host.window, "channel_after_steps");
    // Under a display server (xvfb-run with QT_QPA_PLATFORM=xcb) the screen itself.
    if (QGuiApplication::platformName() == "xcb")
        if (QScreen* screen = QGuiApplication::primaryScreen())
            screen->grabWindow(0).save(PagePictureFolder(kPictures) + "/screen_after_steps.png");
}

TEST(MenuKeySequence, EveryMainMenuKeyOfThesePagesOpensItsPage)
{
    MenuTestHost host;
    for (int key : {kMeasurementKey, kFormatKey, kScaleKey, 1020, kStimulusKey, kSweepSetupKey})
    {
        ASSERT_TRUE(host.Press(key)) << key;
        EXPECT_NE(host.Active(), host.mainMenu) << key;
        host.PressTitle();
        ASSERT_EQ(host.Active(), host.mainMenu) << key;
        // The title key leads back onto the key that opened the page.
        const int cur = host.mainMenu->GetCurSel();
        ASSERT_GE(cur, 0);
        EXPECT_EQ(host.mainMenu->GetItem(cur)->GetControlId(), key);
    }
}
} // namespace

namespace
{
// Every page as the user sees it when it opens (pictures in PagePictureFolder).
TEST(MenuPages, EachPageShowsItsKeys)
{
    MenuTestHost host;
    host.Trace().SetParameterName("B(2)");
    for (CBaseDlg* page : host.pages)
    {
        SoftKeyHost().ShowMenuPanel(page);
        Pump();
        EXPECT_FALSE(page->isHidden());
        EXPECT_GT(page->GetItemCount(), 0);
        SavePicture(page, page->metaObject()->className());
    }
}
} // namespace
