// The Calibration and Calibrate menus, the wizard pages' keys, selections,
// Cancel and Done, and the progress window, on the model without an engine.
#include <gtest/gtest.h>

#include <QApplication>
#include <QEvent>
#include <QImage>
#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "calibration/calkit.h"
#include "core/strings.h"
#include "engine/enginestate.h"
#include "menus/calibration/dlgcalibration.h"
#include "menus/calibration/dlgcalmultiport.h"
#include "menus/calibration/dlgcalprogress.h"
#include "menus/calibration/dlgcalsubcal.h"
#include "menus/calibration/dlgcaltrl.h"
#include "menus/calibration/dlgcalwizards.h"
#include "menus/menutesthost.h"
#include "model/instrumentvalues.h"
#include "model/trace.h"
#include "ui/dlgok.h"
#include "platform/event.h"
#include "ui/dlgsourceport.h"
#include "waitlimit.h"

namespace
{
// The menu test host with the calibration pages, the OK panel and the port
// panels added as the main window adds them.
class CalibrationHost : public MenuTestHost
{
  public:
    // Passes the port count to the base host and fills in the pages in the body. The default
    // firmware, 20469, is one below 20470, the first value in these tests at which the Calibrate
    // page lists the TRL key, so a test gets that key only by asking for it.
    explicit CalibrationHost(int ports = 4, int firmware = 20469) : MenuTestHost(ports)
    {
        Instrument().firmwareVersion = firmware;
        // Order matters here: a page that is added under another is given that page's pointer, so
        // the parent has to be assigned first. calibration comes before calibrate, and threePort
        // and fourPort come before their reflection, thru and isolation pages.
        calibration = Add(new CDlgCalibration(&window), PanelId::Calibration, mainMenu);
        calibrate = Add(new CDlgCalibration_Calibrate(&window), PanelId::None, calibration);
        onePort = Add(new CDlgCalibration_Calibrate_Full1PortCal(&window), PanelId::None, calibrate);
        twoPort = Add(new CDlgCalibration_Calibrate_Full2PortCal(&window), PanelId::None, calibrate);
        onePath = Add(new CDlgCalibration_Calibrate_OnePath2Port(&window), PanelId::None, calibrate);
        open = Add(new CDlgCalibration_Calibrate_ResponseOpen(&window), PanelId::None, calibrate);
        shrt = Add(new CDlgCalibration_Calibrate_ResponseShort(&window), PanelId::None, calibrate);
        thru = Add(new CDlgCalibration_Calibrate_ResponseThru(&window), PanelId::None, calibrate);
        ok = Add(new CDlgOK(&window), PanelId::Confirm, nullptr);
        onePortPanel = Add(new CDlgSourceOnePort(&window), PanelId::None, nullptr);
        threePortPanel = Add(new CDlgSourceThreePort(&window), PanelId::None, nullptr);
        // Added without a parent page because it goes back to whichever page asked for it. The
        // sub-class test enters it from reflection4 and expects ReturnPage() to name that page.
        subCal = Add(new CDlgCalibration_SubCal(&window), PanelId::None, nullptr);
        threePort = Add(new CDlgCalibration_Calibrate_Full3PortCal(&window), PanelId::None, calibrate);
        reflection3 = Add(new CDlgCalibration_Calibrate_Full3_Reflection(&window), PanelId::None, threePort);
        thru3 = Add(new CDlgCalibration_Calibrate_Full3_Thru(&window), PanelId::None, threePort);
        isolation3 = Add(new CDlgCalibration_Calibrate_Full3_Isolation(&window), PanelId::None, threePort);
        fourPort = Add(new CDlgCalibration_Calibrate_Full4PortCal(&window), PanelId::None, calibrate);
        reflection4 = Add(new CDlgCalibration_Calibrate_Full4_Reflection(&window), PanelId::None, fourPort);
        // Refreshed only after the last page is added, since a key that leads to a page is enabled
        // by whether the host has that page, as the missing TRL and ECal pages show.
        mainMenu->RefreshKeys();
    }
    // Instrument() is shared by all hosts and outlives this one, so the firmware number goes back
    // to 0 and a test that sets none does not inherit it.
    ~CalibrationHost() override { Instrument().firmwareVersion = 0; }
    // Records the request in place of opening a window. ReadyWatch compares this flag with the
    // page's IsMeasuring().
    void ShowCalProgress(bool show, const std::string&) override { progressShown = show; }
    bool progressShown = false;

    // The captions of the page's keys that take part in navigation.
    static std::vector<std::string> Captions(CBaseDlg* page)
    {
        std::vector<std::string> out;
        // Walks the items in page order, so the result can be compared with a literal list. The
        // cast gives null for items that are not keys, and keys of style 14 are left out.
        for (int i = 0; i < page->GetItemCount(); ++i)
            if (auto* key = qobject_cast<CSkinBtn*>(page->GetItem(i)); key && key->GetStyle() != 14)
                out.push_back(key->GetCaption());
        return out;
    }

    // The destructor deletes none of these pages; each was created with the host's window as its
    // constructor argument. Tests use the pointers to compare with Active() and to call a page
    // directly.
    CDlgCalibration* calibration;
    CDlgCalibration_Calibrate* calibrate;
    CDlgCalibration_Calibrate_Full1PortCal* onePort;
    CDlgCalibration_Calibrate_Full2PortCal* twoPort;
    CDlgCalibration_Calibrate_OnePath2Port* onePath;
    CDlgCalibration_Calibrate_ResponseOpen* open;
    CDlgCalibration_Calibrate_ResponseShort* shrt;
    CDlgCalibration_Calibrate_ResponseThru* thru;
    CDlgOK* ok;
    CDlgSourceOnePort* onePortPanel;
    CDlgSourceThreePort* threePortPanel;
    CDlgCalibration_SubCal* subCal;
    CDlgCalibration_Calibrate_Full3PortCal* threePort;
    CDlgCalibration_Calibrate_Full3_Reflection* reflection3;
    CDlgCalibration_Calibrate_Full3_Thru* thru3;
    CDlgCalibration_Calibrate_Full3_Isolation* isolation3;
    CDlgCalibration_Calibrate_Full4PortCal* fourPort;
    CDlgCalibration_Calibrate_Full4_Reflection* reflection4;
};
} // namespace

TEST(CalibratePage, MethodsOfferedByPortCountAndFirmware)
{
    const std::vector<std::string> basic = {"Response (Open)",   "Response (Short)", "Response (Thru)",
                                            "Enhanced Response", "1-Port Cal",       "2-Port Cal"};
    // The two conditions are independent: four ports add the 3-port and 4-port methods, firmware
    // 20470 adds TRL. The vectors are compared whole, so the order counts too, with TRL last.
    const struct
    {
        int ports, firmware;
        std::vector<std::string> extra;
    } cases[] = {
        {2, 20469, {}},
        {2, 20470, {"2-Port TRL Cal"}},
        {4, 20469, {"3-Port Cal", "4-Port Cal"}},
        {4, 20470, {"3-Port Cal", "4-Port Cal", "2-Port TRL Cal"}},
    };
    for (const auto& c : cases)
    {
        CalibrationHost host(c.ports, c.firmware);
        std::vector<std::string> want = basic;
        want.insert(want.end(), c.extra.begin(), c.extra.end());
        // The key list depends on the port count and the firmware, and the refresh builds it from
        // the values this pass has just set.
        host.calibrate->RefreshKeys();
        EXPECT_EQ(CalibrationHost::Captions(host.calibrate), want) << c.ports << " " << c.firmware;
        // Only the pages that are built open.
        EXPECT_TRUE(host.calibrate->FindKey(1256)->isEnabled());
        if (c.ports == 4)
        {
            EXPECT_TRUE(host.calibrate->FindKey(1828)->isEnabled());
        }
        // The key is listed because of the firmware but greyed because no page stands behind it:
        // being listed and being enabled are separate rules.
        if (c.firmware >= 20470)
        {
            EXPECT_FALSE(host.calibrate->FindKey(1925)->isEnabled()) << "no TRL page in this host";
        }
    }
}

TEST(CalibrationPage, KeysFromTheMainMenuAndBack)
{
    CalibrationHost host;
    ASSERT_TRUE(host.Press(1021));
    ASSERT_EQ(host.Active(), host.calibration);
    EXPECT_EQ(CalibrationHost::Captions(host.calibration),
              (std::vector<std::string>{"Correction", "Calibrate", "ECal", "Cal Kit", "Port Extensions",
                                        "System Z0"}));
    EXPECT_FALSE(host.calibration->FindKey(1912)->isEnabled())
        << "no electronic-calibration page in this host";
    EXPECT_EQ(host.calibration->FindKey(1004)->GetValueText(), "85054D") << "kit 10 of the channel";
    ASSERT_TRUE(host.Press(1034));
    ASSERT_EQ(host.Active(), host.calibrate);
    ASSERT_TRUE(host.Press(1254));
    ASSERT_EQ(host.Active(), host.onePort);
    EXPECT_EQ(host.onePort->TitleKey().GetValueText(), "85054D");
    host.PressTitle();
    ASSERT_EQ(host.Active(), host.calibrate);
    // Going back by the title puts the selection on the key that opened the page, here 1254, and
    // not on the first key.
    EXPECT_EQ(host.calibrate->GetItem(host.calibrate->GetCurSel())->GetControlId(), 1254);
    host.PressTitle();
    ASSERT_EQ(host.Active(), host.calibration);
    host.PressTitle();
    EXPECT_EQ(host.Active(), host.mainMenu);
}

TEST(CalibrationPage, SystemZ0TextAndRange)
{
    CalibrationHost host;
    const struct
    {
        double z0;
        const char* text;
    } cases[] = {{50, "50ohm"}, {0.5, "500mohm"}, {1000, "1kohm"}, {75, "75ohm"}};
    // The text scales the number to a prefix: 0.5 becomes 500 with "mohm", 1000 becomes 1 with
    // "kohm", while 50 and 75 need none. The value 1000 is itself still accepted.
    for (const auto& c : cases)
    {
        CDlgCalibration::SetSystemZ0(c.z0);
        EXPECT_EQ(host.GetSystemZ0(), c.z0);
        EXPECT_EQ(CDlgCalibration::SystemZ0Text(), c.text);
        EXPECT_EQ(host.calibration->FindKey(1011)->GetValueText(), c.text);
    }
    // A refused value leaves the impedance as it was, which is 75 from the last pass of the loop
    // above. 1000.5 lies just over the accepted 1000, and NaN needs its own case because every
    // ordered comparison with it is false.
    for (double bad : {0.0, 0.0005, 1000.5, -50.0, std::nan("")})
    {
        CDlgCalibration::SetSystemZ0(bad);
        EXPECT_EQ(host.GetSystemZ0(), 75) << bad;
    }
    CDlgCalibration::SetSystemZ0(50);
}

// A held trace of a known load, converted to its impedance and in the
// Impedance format on another trace, shows the load against each new system
// impedance without another sweep.
TEST(CalibrationPage, SystemZ0ReformatsHeldTraces)
{
    CalibrationHost host;
    CDlgCalibration::SetSystemZ0(50);
    CChannel& c = host.Channel();
    c.SetTraceCount(2);
    const int n = 3;
    const std::complex<double> load(30, 40); // |load| 50 ohm
    for (double z0 : {75.0, 25.0})
    {
        // The reflection of the load as seen from z0. For 75 ohm it is (-45+40i)/(105+40i), about
        // -0.248+0.475i. Turning that back with 75 ohm gives 30+40i, while 50 ohm would give about
        // 20+26.7i, so a stale impedance shows at once.
        const std::complex<double> gamma = (load - z0) / (load + z0);
        for (int j = 0; j < 2; ++j)
        {
            CTrace& t = *c.GetTrace(j);
            t.SetPointCount(n);
            for (int i = 0; i < n; ++i)
                t.SetCorrectedPoint(i, gamma);
        }
        for (int j = 0; j < 2; ++j)
        {
            CTrace& converted = *c.GetTrace(j);
            // One trace shows the real part and the other the imaginary part of the same converted
            // value, so the two together check the whole complex impedance.
            converted.SetFormat(j == 0 ? "Real" : "Imag");
            converted.SetConversionOn(1);
            converted.SetConversionFunction(0);
        }
        // The points were stored and the conversion set up while the impedance was still 50. No
        // point is written after this call, so the call itself has to bring the formatted data up
        // to date.
        CDlgCalibration::SetSystemZ0(z0);
        for (int i = 0; i < n; ++i)
        {
            EXPECT_NEAR(c.GetTrace(0)->GetFormattedData()[i], load.real(), 1e-9) << z0;
            EXPECT_NEAR(c.GetTrace(1)->GetFormattedData()[i], load.imag(), 1e-9) << z0;
        }
        // Back to 50, so that the second pass also sets up its traces at an impedance other than
        // the one it tests.
        CDlgCalibration::SetSystemZ0(50);
    }
}

TEST(CalibrationPage, CorrectionOnlyInsideTheCalibratedRange)
{
    CalibrationHost host;
    CChannel& ch = host.Channel();
    ASSERT_TRUE(host.Press(1021));
    // The channel's own sweep limits stay fixed; the cases move the calibrated range around them.
    // Correction may come on only if calStart <= start and stop <= calStop.
    const double start = ch.GetStartStimulus(), stop = ch.GetStopStimulus();
    const struct
    {
        double calStart, calStop;
        int on;
    } cases[] = {
        {start, stop, 1},         // exactly at the limits
        {start - 1, stop + 1, 1}, // inside
        {start + 1, stop, 0},     // start below the calibrated range
        {start, stop - 1, 0},     // stop above it
    };
    for (const auto& c : cases)
    {
        // Each case starts from off, since the same key toggles and a press with correction on
        // would switch it off. The balanced flag and the valid sweep data are set to 1 so that
        // their clearing can be seen.
        ch.SetCorrectionOn(0);
        ch.SetCalRange(c.calStart, c.calStop);
        host.Trace().SetBalanced(1);
        ch.SetSweepDataValid(1);
        ASSERT_TRUE(host.Press(1033));
        EXPECT_EQ(ch.IsSweepDataValid(), 0) << "the last sweeps' data go with the switch";
        EXPECT_EQ(ch.IsCorrectionOn(), c.on) << c.calStart << " " << c.calStop;
        EXPECT_EQ(host.calibration->FindKey(1033)->GetState(), c.on);
        // The pane code is zero exactly when correction is off, whichever nonzero code stands for
        // the on state.
        EXPECT_EQ(ch.GetCorrectionPaneCode() == 0, c.on == 0);
        if (!c.on)
        {
            EXPECT_EQ(host.Trace().IsBalanced(), 0) << "correction off clears the balanced flags";
        }
    }
    // On switches off whatever the range.
    ch.SetCorrectionOn(1);
    // The last case left the range at start to stop - 1, which refuses switching on. The press
    // still works here because the range is looked at only on the way to on.
    ASSERT_TRUE(host.Press(1033));
    EXPECT_EQ(ch.IsCorrectionOn(), 0);
    EXPECT_EQ(ch.GetCorrectionPaneCode(), 0) << "\"OFF\"";
}

TEST(CalibrationWizards, SelectionTextsOfThePathPages)
{
    // Paths count the ordered port pairs, two to a pair: 0 and 1 are 1-2, 2 and 3 are 1-3, up to
    // 10 and 11 for 3-4. An even path drives the lower port, an odd one the higher. So 7 is pair
    // 3, ports 2-3, driven from port 3: S23. Numbers outside 0 to 11 give an empty text.
    const struct
    {
        int path;
        const char* thru;
        const char* enhanced;
    } cases[] = {
        {0, "1->2(S21)", "1->2(S21, S11)"},
        {1, "1<-2(S12)", "1<-2(S12, S22)"},
        {7, "2<-3(S23)", "2<-3(S23, S33)"},
        {11, "3<-4(S34)", "3<-4(S34, S44)"},
        {12, "", ""},
        {-1, "", ""},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(CalPathText(c.path, false), c.thru) << c.path;
        EXPECT_EQ(CalPathText(c.path, true), c.enhanced) << c.path;
    }
    CalibrationHost host;
    // Both pages use key 1190 for their selection but read different channel settings. Different
    // values make sure that neither page shows the other's.
    host.Channel().SetOnePathPair(11);
    host.Channel().SetResponseThruPair(1);
    host.onePath->RefreshKeys();
    host.thru->RefreshKeys();
    EXPECT_EQ(host.onePath->FindKey(1190)->GetValueText(), "3<-4(S34, S44)");
    EXPECT_EQ(host.thru->FindKey(1190)->GetValueText(), "1<-2(S12)");
}

TEST(CalibrationWizards, TwoPortKeysNameThePairsPorts)
{
    CalibrationHost host;
    // Pairs are numbered from 0 in the order 1-2, 1-3, 1-4, 2-3, 2-4, 3-4, so 4 is the pair 2-4
    // and its two thru paths are 8 and 9.
    host.Channel().SetTwoPortCalPair(4); // 2-4
    host.twoPort->RefreshKeys();
    EXPECT_EQ(host.twoPort->FindKey(1616)->GetValueText(), "2-4");
    EXPECT_EQ(host.twoPort->FindKey(1310)->GetCaption(), "Port2 Open");
    EXPECT_EQ(host.twoPort->FindKey(1273)->GetCaption(), "Port4 Load");
    EXPECT_EQ(host.twoPort->FindKey(1314)->GetCaption(), "Port 2-4 Thru");
    EXPECT_EQ(host.twoPort->FindKey(1315)->GetCaption(), "Port 2-4 ISOL");
    // Marks follow the pair's flags; Done needs all but the isolation.
    CChannel& ch = host.Channel();
    // Kinds 1 to 3 are the reflection standards and are stored by port counted from 0, hence port
    // - 1. Kind 4, the thru, is stored by path instead.
    for (int port : {2, 4})
        for (int kind = 1; kind <= 3; ++kind)
            ch.SetStandardMeasured(kind, port - 1, 1);
    // Path 8 is 2->4 only. The thru key and Done wait for path 9, the reverse direction, as well.
    ch.SetStandardMeasured(4, 8, 1);
    host.twoPort->RefreshKeys();
    EXPECT_EQ(host.twoPort->FindKey(1312)->GetCheck(), 1);
    EXPECT_FALSE(host.twoPort->FindKey(1306)->isEnabled()) << "one direction of the thru is missing";
    ch.SetStandardMeasured(4, 9, 1);
    host.twoPort->RefreshKeys();
    EXPECT_EQ(host.twoPort->FindKey(1314)->GetCheck(), 1);
    EXPECT_TRUE(host.twoPort->FindKey(1306)->isEnabled());
    EXPECT_FALSE(host.twoPort->FindKey(1322)->isEnabled()) << "no installed set to overwrite";

    // On a two-port instrument there is one pair: no Select Port.
    CalibrationHost small(2);
    EXPECT_EQ(small.twoPort->ShownKey(0), nullptr);
}

TEST(CalibrationWizards, SelectPortStoresThePortAndCancelClearsEveryPortsMarks)
{
    CalibrationHost host;
    CChannel& ch = host.Channel();
    ASSERT_TRUE(host.Press(1021));
    ASSERT_TRUE(host.Press(1034));
    ASSERT_TRUE(host.Press(1254));
    ASSERT_TRUE(host.Press(1190));
    ASSERT_EQ(host.Active(), host.onePortPanel);
    // The panel takes the port counted from 1 and returns to the page that opened it;
    // GetOnePortCalPort() counts the same way, unlike the flags, which count ports from 0.
    host.onePortPanel->ApplyEntry(3);
    ASSERT_EQ(host.Active(), host.onePort);
    EXPECT_EQ(ch.GetOnePortCalPort(), 3);
    EXPECT_EQ(host.onePort->FindKey(1190)->GetValueText(), "S33");

    for (int port = 0; port < 4; ++port)
        for (int kind = 1; kind <= 3; ++kind)
            ch.SetStandardMeasured(kind, port, 1);
    // A thru flag next to the reflection flags, so that the check after OK can tell clearing this
    // page's kinds from clearing everything.
    ch.SetStandardMeasured(4, 0, 1);
    host.onePort->RefreshKeys();
    EXPECT_EQ(host.onePort->FindKey(1270)->GetCheck(), 1);
    EXPECT_TRUE(host.onePort->FindKey(1306)->isEnabled());

    // Cancel asks; the OK panel's Cancel keeps everything.
    ASSERT_TRUE(host.Press(1307));
    ASSERT_EQ(host.Active(), host.ok);
    EXPECT_EQ(host.ok->TitleKey().GetCaption(), "1-Port Cal");
    host.ok->OnCancel();
    ASSERT_EQ(host.Active(), host.onePort);
    EXPECT_EQ(ch.GetStandardMeasured(1, 0), 1);
    // OK clears the page's flags of all four ports and nothing else.
    ASSERT_TRUE(host.Press(1307));
    host.ok->OnOk();
    // OK clears the marks but stays on the wizard page, so the user can start measuring again
    // without going through the Calibrate menu.
    ASSERT_EQ(host.Active(), host.onePort);
    for (int port = 0; port < 4; ++port)
        for (int kind = 1; kind <= 3; ++kind)
            EXPECT_EQ(ch.GetStandardMeasured(kind, port), 0) << kind << " " << port;
    EXPECT_EQ(ch.GetStandardMeasured(4, 0), 1) << "the one-port page leaves the thru marks";
    EXPECT_EQ(host.onePort->FindKey(1270)->GetCheck(), 0);
    EXPECT_FALSE(host.onePort->FindKey(1306)->isEnabled());
}

// Cancel asks under the page's name; the one-path page asks as "One Path".
TEST(CalibrationWizards, CancelAsksUnderThePagesName)
{
    CalibrationHost host;
    // The Calibrate page lists key 1255 as "Enhanced Response", so the title of the question
    // cannot simply be taken from the caption of the key that opened the page.
    const struct
    {
        int key; // on the Calibrate page
        CCalWizardPage* page;
        const char* title;
    } cases[] = {
        {1251, host.open, "Response (Open)"}, {1252, host.shrt, "Response (Short)"},
        {1253, host.thru, "Response (Thru)"}, {1254, host.onePort, "1-Port Cal"},
        {1255, host.onePath, "One Path"},     {1256, host.twoPort, "2-Port Cal"},
    };
    ASSERT_TRUE(host.Press(1021));
    ASSERT_TRUE(host.Press(1034));
    for (const auto& c : cases)
    {
        ASSERT_TRUE(host.Press(c.key)) << c.title;
        ASSERT_EQ(host.Active(), c.page) << c.title;
        ASSERT_TRUE(host.Press(int(ControlId::Cancel))) << c.title;
        ASSERT_EQ(host.Active(), host.ok) << c.title;
        EXPECT_EQ(host.ok->TitleKey().GetCaption(), c.title);
        host.ok->OnCancel();
        ASSERT_EQ(host.Active(), c.page) << c.title;
        // Returns to the Calibrate page, where the next case's key is pressed.
        host.PressTitle();
        ASSERT_EQ(host.Active(), host.calibrate) << c.title;
    }
}

TEST(CalibrationWizards, ADoneThatFindsAStandardMissingChangesNothingAndSaysSo)
{
    CalibrationHost host;
    CChannel& ch = host.Channel();
    // Correction on and method 3 are set beforehand so that a Done which wrongly writes either
    // value is noticed at the end.
    ch.SetCorrectionOn(1);
    ch.SetCalMethod(3);
    // Marked, but the engine never delivered the readings.
    for (int kind = 1; kind <= 3; ++kind)
        ch.SetStandardMeasured(kind, 0, 1);
    ASSERT_TRUE(host.Press(1021));
    ASSERT_TRUE(host.Press(1034));
    ASSERT_TRUE(host.Press(1254));
    // Done is enabled by the marks alone. Whether the readings behind them exist is found out only
    // when the calibration is worked out, so an enabled Done can still fail.
    ASSERT_TRUE(host.onePort->FindKey(1306)->isEnabled());
    ASSERT_TRUE(host.Press(1306));
    // The press itself succeeds; the failure is reported as a note, which the page holds and also
    // shows as the value text of its Done key.
    EXPECT_EQ(host.onePort->DoneNote(), "Standard missing");
    EXPECT_EQ(host.onePort->FindKey(1306)->GetValueText(), "Standard missing");
    EXPECT_EQ(ch.IsCorrectionOn(), 1);
    EXPECT_EQ(ch.GetCalMethod(), 3);
    EXPECT_EQ(ch.GetCalSet(CChannel::CalSlot::OnePort, 0), nullptr);
    // FinishCal takes a channel index counted from 0 and returns 0 when nothing was installed. It
    // can be called without the key, so it has to check the index by itself.
    EXPECT_EQ(host.onePort->FinishCal(0), 0);
    EXPECT_EQ(host.onePort->FinishCal(7), 0) << "a channel that does not exist";
    EXPECT_EQ(host.onePort->FinishCal(-1), 0);
}

TEST(CalibrationWizards, AStandardIsRefusedWithoutAChannelOrAKind)
{
    CalibrationHost host;
    EXPECT_FALSE(host.onePort->StartStandard(0, 1));
    EXPECT_FALSE(host.onePort->StartStandard(6, 1));
    // Kind 1 and port 1 are valid, so the refusal below comes from the active channel, which this
    // host does not have.
    host.activeChannel = 5;
    EXPECT_FALSE(host.onePort->StartStandard(1, 1));
    EXPECT_FALSE(host.onePort->IsMeasuring());
}

TEST(CalProgressWindow, TextAndFrame)
{
    // Qt needs its application object before the first widget is built, and this test has no host
    // that would have made one.
    EnsureMenuApp();
    CDlgCalibration_Cal_Progress progress;
    EXPECT_EQ(progress.GetText(), "Please waitting ...");
    progress.SetText(LoadResString(447));
    EXPECT_EQ(progress.GetText(), "Calibration in progress...");
    QImage image(progress.size(), QImage::Format_RGB32);
    // Draws the window into the image without showing it, so the pixels can be read directly.
    progress.render(&image);
    const QColor frame(0x7A, 0x7A, 0x00);
    // Two frames run round the window with a gap between them: along the middle row, x = 1 lies on
    // the outer frame, x = 3 in the gap and x = 5 on the inner frame.
    EXPECT_EQ(image.pixelColor(1, progress.height() / 2), frame);
    EXPECT_EQ(image.pixelColor(progress.width() / 2, 1), frame);
    EXPECT_EQ(image.pixelColor(5, progress.height() / 2), frame) << "the inner frame";
    EXPECT_NE(image.pixelColor(3, progress.height() / 2), frame) << "between the frames";
}

TEST(CalibrationWizards, ThreePortPagesFollowTheTripleAndSelectPortClearsItsMarksOnly)
{
    CalibrationHost host;
    CChannel& ch = host.Channel();
    // Triples are numbered from 0 as 1-2-3, 1-2-4, 1-3-4, 2-3-4. The keys belong to places in the
    // triple and not to fixed ports: 1834 is the short of the third place, Port4 here but port 3
    // when the triple is 1-2-3.
    ch.SetThreePortCalSet(2); // 1-3-4
    ASSERT_TRUE(host.Press(1021));
    ASSERT_TRUE(host.Press(1034));
    ASSERT_TRUE(host.Press(1828));
    ASSERT_EQ(host.Active(), host.threePort);
    EXPECT_EQ(host.threePort->FindKey(1811)->GetValueText(), "1-3-4");
    host.reflection3->RefreshKeys();
    EXPECT_EQ(host.reflection3->FindKey(1818)->GetCaption(), "Port1 Open");
    EXPECT_EQ(host.reflection3->FindKey(1834)->GetCaption(), "Port4 Short");
    EXPECT_EQ(host.reflection3->FindKey(1819)->GetCaption(), "Port3 Open");
    host.thru3->RefreshKeys();
    // The three thru keys join the first and second, the first and third, and the second and third
    // place of the triple. For 1-3-4 that gives 1-3, 1-4 and 3-4.
    EXPECT_EQ(host.thru3->FindKey(1792)->GetCaption(), "Port 1-3 Thru");
    EXPECT_EQ(host.thru3->FindKey(1793)->GetCaption(), "Port 1-4 Thru");
    EXPECT_EQ(host.thru3->FindKey(1795)->GetCaption(), "Port 3-4 Thru");
    host.isolation3->RefreshKeys();
    EXPECT_EQ(host.isolation3->FindKey(1800)->GetCaption(), "Port 3-4 ISOL");

    // Done wants every reflection of the triple and its three thrus.
    for (int p : {1, 3, 4})
        for (int kind = 1; kind <= 3; ++kind)
            ch.SetStandardMeasured(kind, p - 1, 1);
    // Paths 2 and 3 are the two directions of 1-3, 4 and 5 those of 1-4, and 10 is 3->4. Only 11,
    // 3<-4, is left out.
    for (int path : {2, 3, 4, 5, 10})
        ch.SetStandardMeasured(4, path, 1);
    ch.SetStandardMeasured(1, 1, 1); // port 2, outside the triple
    host.threePort->RefreshKeys();
    EXPECT_FALSE(host.threePort->FindKey(1306)->isEnabled()) << "the reverse thru of 3-4 is missing";
    ch.SetStandardMeasured(4, 11, 1);
    host.threePort->RefreshKeys();
    EXPECT_TRUE(host.threePort->FindKey(1306)->isEnabled());
    EXPECT_FALSE(host.threePort->FindKey(1322)->isEnabled()) << "nothing installed to overwrite";
    host.thru3->RefreshKeys();
    EXPECT_EQ(host.thru3->FindKey(1795)->GetCheck(), 1);

    // Select Port forgets the triple's standards and keeps port 2's.
    ASSERT_TRUE(host.Press(1811));
    EXPECT_EQ(host.Active(), host.threePortPanel);
    // The marks go as soon as Select Port is pressed, before a new triple is chosen, so even
    // keeping the old triple means measuring again.
    EXPECT_EQ(ch.GetStandardMeasured(1, 0), 0);
    EXPECT_EQ(ch.GetStandardMeasured(4, 11), 0);
    EXPECT_EQ(ch.GetStandardMeasured(1, 1), 1);
    ASSERT_TRUE(host.Press(1810)); // 2-3-4
    EXPECT_EQ(host.Active(), host.threePort);
    EXPECT_EQ(ch.GetThreePortCalSet(), 3);
    EXPECT_EQ(host.threePort->FindKey(1811)->GetValueText(), "2-3-4");
    // A remote Done with the standards missing installs nothing.
    EXPECT_EQ(host.threePort->FinishCal(0), 0);
    EXPECT_EQ(host.fourPort->FinishCal(0), 0);
    EXPECT_EQ(ch.GetCalMethod(), 0);
}

TEST(CalibrationWizards, KeysOfPortsTheAttachedInstrumentLacksAreGreyed)
{
    CalibrationHost host;
    CChannel& ch = host.Channel();
    // Everything the 1-2-3 calibration needs, measured on the four-port instrument.
    for (int p = 0; p < 3; ++p)
        for (int kind = 1; kind <= 3; ++kind)
            ch.SetStandardMeasured(kind, p, 1);
    // The two directions of each thru in 1-2-3: paths 0 and 1 for 1-2, 2 and 3 for 1-3, 6 and 7
    // for 2-3. With the nine reflections above, Done is enabled before the port count changes.
    for (int path : {0, 1, 2, 3, 6, 7})
        ch.SetStandardMeasured(4, path, 1);
    ASSERT_TRUE(host.Press(1021));
    ASSERT_TRUE(host.Press(1034));
    ASSERT_TRUE(host.Press(1828));
    EXPECT_TRUE(host.threePort->FindKey(1306)->isEnabled());
    ASSERT_TRUE(host.Press(1829));
    ASSERT_EQ(host.Active(), host.reflection3);
    EXPECT_TRUE(host.reflection3->FindKey(1820)->isEnabled());

    // A two-port instrument taken while the page is in sight.
    Instrument().portCount = 2;
    // The change of instrument reaches the pages only through this call, and every page gets it,
    // not only the one in sight.
    for (CBaseDlg* page : host.pages)
        page->RelistInstrumentKeys();
    // The key of the lost port stays in the list under its old caption and is only greyed, so the
    // page keeps its layout.
    EXPECT_EQ(host.reflection3->FindKey(1820)->GetCaption(), "Port3 Open");
    for (int id : {1820, 1834})
        EXPECT_FALSE(host.reflection3->FindKey(id)->isEnabled()) << id;
    EXPECT_TRUE(host.reflection3->FindKey(1818)->isEnabled());
    // Takes away the mark of port 3's open so that a press or a call that did measure would show
    // up again in the check below.
    ch.SetStandardMeasured(1, 2, 0);
    EXPECT_FALSE(host.Press(1820));
    // The greyed key stops a press, but the page can also be asked directly. StartStandard
    // therefore applies the port rule itself and leaves the page idle.
    EXPECT_FALSE(host.reflection3->StartStandard(1, 3));
    EXPECT_FALSE(host.reflection3->IsMeasuring());
    EXPECT_EQ(ch.GetStandardMeasured(1, 2), 0);
    host.thru3->RefreshKeys();
    EXPECT_TRUE(host.thru3->FindKey(1792)->isEnabled()) << "1-2";
    EXPECT_FALSE(host.thru3->FindKey(1793)->isEnabled()) << "1-3";
    EXPECT_FALSE(host.thru3->FindKey(1795)->isEnabled()) << "2-3";
    EXPECT_FALSE(host.thru3->StartStandard(4, 3));
    // Done installs no calibration of ports the instrument lacks, even with
    // every standard marked.
    ch.SetStandardMeasured(1, 2, 1);
    host.threePort->RefreshKeys();
    // Port 3's open has just been marked again, so every standard is present and the missing port
    // is the only thing that can grey Done.
    EXPECT_FALSE(host.threePort->FindKey(1306)->isEnabled());
    // The one-port page left on port 3.
    ch.SetOnePortCalPort(3);
    host.onePort->RefreshKeys();
    for (int id : {1270, 1269, 1271, 1306})
        EXPECT_FALSE(host.onePort->FindKey(id)->isEnabled()) << id;
    EXPECT_FALSE(host.onePort->StartStandard(1, 3));
    // Port 2 exists on a two-port instrument, so the keys come back without the page being opened
    // again: the rule follows the selected port at each refresh.
    ch.SetOnePortCalPort(2);
    host.onePort->RefreshKeys();
    EXPECT_TRUE(host.onePort->FindKey(1270)->isEnabled());
    // The TRL page left on the pair 3-4.
    auto* trl =
        host.Add(new CDlgCalibration_Calibtate_TRL_2Port(&host.window), PanelId::None, host.calibrate);
    // Pair 5 is 3-4, the last of the six, and both its ports are missing. Pair 0, used further
    // down, is 1-2.
    ch.SetTrlPairIndex(5);
    trl->RefreshKeys();
    for (int id : {1865, 1867, 1871})
        EXPECT_FALSE(trl->FindKey(id)->isEnabled()) << id;
    EXPECT_FALSE(trl->StartTrlStep(kCalKindTrlThru));
    EXPECT_FALSE(trl->IsMeasuring());
    ch.SetTrlPairIndex(0);
    trl->RefreshKeys();
    EXPECT_TRUE(trl->FindKey(1865)->isEnabled());
    // The sub-class page of port 3's open.
    CCalKit& kit = *host.GetCalKit(ch.GetCalKitIndex());
    const auto counts = kit.m_nClassKindCount;
    // With two opens in the kit the sub-class page has a key for each. The same kit is then tried
    // for port 3 and port 2, so only the port in the request decides whether the key is enabled.
    kit.m_nClassKindCount = {2, 2, 1, 1, 0};
    SubCalRequest request;
    request.kind = kCalKindOpen;
    request.portOrPair = 3;
    host.subCal->OnRequest(request, host.reflection3, 1820);
    host.subCal->RefreshKeys();
    EXPECT_FALSE(host.subCal->Key(0).isEnabled());
    request.portOrPair = 2;
    host.subCal->OnRequest(request, host.reflection3, 1273);
    host.subCal->RefreshKeys();
    EXPECT_TRUE(host.subCal->Key(0).isEnabled());
    kit.m_nClassKindCount = counts;
}

TEST(CalibrationWizards, SeveralStandardsOfAKindGoThroughTheSubClassPage)
{
    CalibrationHost host;
    CChannel& ch = host.Channel();
    CCalKit& kit = *host.GetCalKit(ch.GetCalKitIndex());
    const auto counts = kit.m_nClassKindCount;
    // Two opens and two shorts, one load and one thru, as the loader counts them.
    kit.m_nClassKindCount = {2, 2, 1, 1, 0};
    // The standards used here are 0 Open -M-, 1 Open -F-, 2 Short -M- and 3 Short -F-, counted
    // from 0. The index entries written below are numbers in this list.
    ASSERT_EQ(kit.GetStandardLabel(0), "Open -M-");
    ASSERT_TRUE(host.Press(1021));
    ASSERT_TRUE(host.Press(1034));
    ASSERT_TRUE(host.Press(1804));
    ASSERT_TRUE(host.Press(1812));
    ASSERT_EQ(host.Active(), host.reflection4);
    // Style 10 marks a key that opens the sub-class page, used where the kit has more than one
    // standard of the kind. Style 11 measures at the press.
    EXPECT_EQ(host.reflection4->FindKey(1817)->GetStyle(), 10);
    EXPECT_EQ(host.reflection4->FindKey(1836)->GetStyle(), 10);
    EXPECT_EQ(host.reflection4->FindKey(1837)->GetStyle(), 11) << "one load: measured at once";
    ASSERT_TRUE(host.Press(1836)); // Port4 Short
    ASSERT_EQ(host.Active(), host.subCal);
    EXPECT_EQ(host.subCal->ReturnPage(), host.reflection4);
    EXPECT_EQ(host.subCal->TitleKey().GetCaption(), "Short");
    EXPECT_EQ(host.subCal->Key(0).GetCaption(), "Short 1");
    EXPECT_EQ(host.subCal->Key(0).GetValueText(), "Short -M-");
    EXPECT_EQ(host.subCal->Key(1).GetCaption(), "Short 2");
    EXPECT_EQ(host.subCal->Key(1).GetValueText(), "Short -F-");
    EXPECT_FALSE(host.subCal->Key(2).isVisibleTo(host.subCal));
    // The short measured with the second sub-class shows its mark there.
    ch.SetStandardIndexEntry(3 * 3 + 1, 3);
    // The index table has three entries a port, one for each reflection kind: 3 * 3 + 1 = 10 is
    // port 4's short, with port and kind counted from 0. It holds standard 3, Short -F-, the
    // second short, so the second key carries the mark and ChosenSubClass gives 1.
    ch.SetStandardMeasured(2, 3, 1);
    host.subCal->RefreshKeys();
    EXPECT_EQ(host.subCal->Key(1).GetCheck(), 1);
    EXPECT_EQ(host.subCal->ChosenSubClass(2), 1);
    // Shorts apart in the kit (open, short, load, short): the second key
    // names the second short and carries the mark when that one was used.
    const int types[] = {kit.GetStandardType(2), kit.GetStandardType(3), kit.GetStandardType(4)};
    // Keeps the labels of standards 2 and 4, the two that are overwritten, so that they can be put
    // back before the page is left.
    const std::string labels[] = {kit.GetStandardLabel(2), kit.GetStandardLabel(4)};
    kit.SetStandardType(1, CCalKit::kTypeShort);
    kit.SetStandardType(2, CCalKit::kTypeLoad);
    kit.SetStandardLabel(2, "Load between");
    kit.SetStandardType(3, CCalKit::kTypeShort);
    kit.SetStandardType(4, CCalKit::kTypeOpen);
    kit.SetStandardLabel(4, "Open after");
    host.subCal->RefreshKeys();
    // Standard 1 is now typed as a short but kept its old label. The first key showing "Open -F-"
    // proves that the page finds its standards by type and not by label or by a fixed offset into
    // the kit.
    EXPECT_EQ(host.subCal->Key(0).GetValueText(), "Open -F-");
    EXPECT_EQ(host.subCal->Key(1).GetValueText(), "Short -F-");
    EXPECT_EQ(host.subCal->Key(1).GetCheck(), 1);
    // The entry now names standard 1, the first short in the new order, so the mark moves to the
    // first key and the sub-class becomes 0.
    ch.SetStandardIndexEntry(3 * 3 + 1, 1);
    host.subCal->RefreshKeys();
    EXPECT_EQ(host.subCal->Key(0).GetCheck(), 1);
    EXPECT_EQ(host.subCal->Key(1).GetCheck(), 0);
    EXPECT_EQ(host.subCal->ChosenSubClass(2), 0);
    // A standard of another kind names no key.
    ch.SetStandardIndexEntry(3 * 3 + 1, 2);
    // Standard 2 is a load here. The short is still flagged as measured, yet no key of the page
    // stands for that standard, so neither is marked.
    host.subCal->RefreshKeys();
    EXPECT_EQ(host.subCal->Key(0).GetCheck(), 0);
    EXPECT_EQ(host.subCal->Key(1).GetCheck(), 0);
    kit.SetStandardType(1, CCalKit::kTypeOpen);
    kit.SetStandardType(2, types[0]);
    kit.SetStandardType(3, types[1]);
    kit.SetStandardType(4, types[2]);
    kit.SetStandardLabel(2, labels[0]);
    kit.SetStandardLabel(4, labels[1]);
    PressTitleKey();
    EXPECT_EQ(host.Active(), host.reflection4);
    // The 3.5 mm kits' opens are measured at once on the three-port page only.
    const std::string name = kit.GetName();
    kit.SetName("85052D");
    host.reflection3->RefreshKeys();
    host.reflection4->RefreshKeys();
    EXPECT_EQ(host.reflection3->FindKey(1818)->GetStyle(), 11);
    EXPECT_EQ(host.reflection4->FindKey(1818)->GetStyle(), 10);
    kit.SetName(name);
    kit.m_nClassKindCount = counts;
}

namespace
{
// Frees the channel's claim as the watched key greys: the worker ending its
// standard while the page refreshes, between one key's rule and the next.
class ReleaseOnGreying : public QObject
{
  public:
    explicit ReleaseOnGreying(int channel) : m_channel(channel) {}
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Qt sends EnabledChange after the state has changed, so isEnabled() already tells the new
        // state and a key being enabled again is ignored. The cast holds because the filter is
        // installed on a key, which is a widget.
        if (event->type() == QEvent::EnabledChange && !static_cast<QWidget*>(watched)->isEnabled())
            ReleaseCalChannel(m_channel);
        // Returning false lets the key handle the event as usual; the filter only adds the
        // release.
        return false;
    }

  private:
    int m_channel;
};
} // namespace

TEST(CalibrationWizards, AStandardEndingWhileTheSubClassKeysGreyLeavesTheSelectionOnTheKeyPressed)
{
    CalibrationHost host;
    CChannel& ch = host.Channel();
    CCalKit& kit = *host.GetCalKit(ch.GetCalKitIndex());
    const auto counts = kit.m_nClassKindCount;
    kit.m_nClassKindCount = {2, 2, 1, 1, 0};
    ASSERT_TRUE(host.Press(1021));
    ASSERT_TRUE(host.Press(1034));
    ASSERT_TRUE(host.Press(1804));
    ASSERT_TRUE(host.Press(1812));
    ASSERT_TRUE(host.Press(1836)); // Port4 Short
    ASSERT_EQ(host.Active(), host.subCal);
    ASSERT_EQ(host.subCal->GetCurSel(), 0);
    ASSERT_TRUE(host.subCal->Key(1).isEnabled());
    // The first key pressed: its standard is measured, and ends while the
    // refresh that follows the press greys the first key.
    const int channel = ch.GetChannelIndex();
    // Holding the claim makes the channel busy, as a running standard would, and that is what
    // greys the keys at the next refresh.
    ASSERT_TRUE(ClaimCalChannel(channel));
    ReleaseOnGreying release(channel);
    host.subCal->Key(0).installEventFilter(&release);
    // The refresh greys the first key, the filter frees the channel at that moment, and the second
    // key's rule then finds it free and leaves that key enabled. The selection now has an enabled
    // key to move to, though the user pressed the first one.
    host.subCal->RefreshKeys();
    host.subCal->Key(0).removeEventFilter(&release);
    // Shows that the filter really fired during the refresh. Without that the race would not have
    // taken place and the checks below would prove nothing.
    ASSERT_FALSE(IsCalChannelBusy(channel));
    // The refresh at the end of the standard.
    host.subCal->RefreshKeys();
    EXPECT_TRUE(host.subCal->Key(0).isEnabled());
    EXPECT_TRUE(host.subCal->Key(1).isEnabled());
    EXPECT_EQ(host.subCal->GetCurSel(), 0) << "back on the key pressed";
    ReleaseCalChannel(channel);
    kit.m_nClassKindCount = counts;
}

namespace
{
// What the measurement thread does with a standard request of a channel:
// takes it, reports it measured and wakes the requester.
class FakeStandardEngine
{
  public:
    FakeStandardEngine(CalibrationHost& host, CChannel& channel) : m_host(host)
    {
        // Set before the thread starts, so that the page finds a running measurement from the
        // first press on.
        host.m_measurementRunning = true;
        m_thread = std::thread(
            [this, &channel]
            {
                const platform::EventHandle event = platform::CreateEvent("NorvaneCalReadOKCompletedEvent");
                while (!m_stop)
                {
                    if (channel.IsMeasurePending())
                    {
                        // The request is completed before the event is set, so a requester that
                        // wakes up finds the result in place. In the reverse order it could look
                        // too early.
                        channel.CompleteStandardRequest(channel.TakeStandardRequest(), 0);
                        if (event)
                            event->Set();
                    }
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                }
            });
    }
    ~FakeStandardEngine()
    {
        // The stop flag goes first, then the join, because the thread uses this object and the
        // channel by reference. Destroying a std::thread that was not joined would end the
        // program.
        m_stop = true;
        m_thread.join();
        m_host.m_measurementRunning = false;
    }

  private:
    CalibrationHost& m_host;
    // Atomic because the destructor writes it on the test's thread while the engine thread reads
    // it. The thread starts in the constructor's body, when this member is already initialised.
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

// Checks between events that the progress window shows exactly while the
// page refuses presses, and that the standard measured has no mark before
// the end of its step; each miss is counted.
class ReadyWatch : public QObject
{
  public:
    ReadyWatch(CalibrationHost& host, CCalWizardPage& page, int measuredKey)
        : m_host(host), m_page(page), m_key(measuredKey)
    {
    }
    bool eventFilter(QObject*, QEvent* event) override
    {
        // Between the calls posted to the page's thread, where a press
        // could come; not inside a refresh, whose keys change one by one.
        if (event->type() == QEvent::MetaCall)
            Check();
        return false;
    }
    void Check()
    {
        const bool takesPresses = !m_page.IsMeasuring();
        // Two faults are looked for. The window and the page's readiness must be opposites, so
        // equal values mean either a window over a ready page or a busy page without one. The
        // other is a mark that shows while the page still refuses presses.
        if (m_host.progressShown == takesPresses || (m_page.FindKey(m_key)->GetCheck() != 0 && !takesPresses))
            ++faults;
    }
    int faults = 0;

  private:
    CalibrationHost& m_host;
    CCalWizardPage& m_page;

  public:
    int m_key; // the key of the standard measured
};

// Runs the event loop by hand, one round a millisecond, until the condition holds or kWaitLimitMs
// rounds have passed. The watch is checked before the condition, so the very state that ends the
// wait is examined too.
bool Until(const std::function<bool()>& done, ReadyWatch& watch)
{
    for (int i = 0; i < kWaitLimitMs; ++i)
    {
        QApplication::processEvents();
        watch.Check();
        if (done())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // One last look, for a condition that became true during the final sleep.
    return done();
}
} // namespace

// A standard measured on a four-port page: the progress window comes at the
// press and goes with the standard's mark in one step, so a press that the
// page would refuse never meets a page that looks ready.
TEST(CalibrationWizards, AStandardsMarkComesWithTheKeysTakingPressesAgain)
{
    CalibrationHost host;
    CChannel& ch = host.Channel();
    CCalKit& kit = *host.GetCalKit(ch.GetCalKitIndex());
    const auto counts = kit.m_nClassKindCount;
    kit.m_nClassKindCount = {1, 1, 1, 1, 0}; // every standard measured at once
    ASSERT_TRUE(host.Press(1021));
    ASSERT_TRUE(host.Press(1034));
    ASSERT_TRUE(host.Press(1804));
    ASSERT_TRUE(host.Press(1812));
    ASSERT_EQ(host.Active(), host.reflection4);
    CCalWizardPage& page = *host.reflection4;
    const int open = int(ControlId::FirstPortNOpen), shortKey = int(ControlId::FirstPortNShort);
    ASSERT_EQ(page.FindKey(open)->GetCheck(), 0);
    {
        FakeStandardEngine engine(host, ch);
        ReadyWatch watch(host, page, open);
        // Installed on the application, the filter sees an event before its receiver does, so each
        // check looks at the state left by the calls delivered so far.
        qApp->installEventFilter(&watch);
        ASSERT_TRUE(host.Press(open));
        // Checked straight after the press, before any event is processed: the window and the busy
        // state have to be set by the press itself.
        watch.Check();
        EXPECT_TRUE(page.IsMeasuring());
        EXPECT_TRUE(host.progressShown);
        ASSERT_TRUE(Until([&] { return page.FindKey(open)->GetCheck() != 0; }, watch));
        // The mark is there: the next standard is taken at once.
        EXPECT_FALSE(page.IsMeasuring());
        // The open already has its mark, so watching it during the next standard would count a
        // fault at each check. The watched key is changed before the press.
        watch.m_key = shortKey;
        EXPECT_TRUE(host.Press(shortKey));
        EXPECT_TRUE(page.IsMeasuring());
        ASSERT_TRUE(Until([&] { return page.FindKey(shortKey)->GetCheck() != 0; }, watch));
        qApp->removeEventFilter(&watch);
        EXPECT_EQ(watch.faults, 0);
        // The page's worker has to end while the engine still exists, since the engine answers its
        // requests and is destroyed at the end of this block.
        page.JoinWorker();
    }
    EXPECT_EQ(ch.GetStandardMeasured(kCalKindOpen, 0), 1);
    EXPECT_EQ(ch.GetStandardMeasured(kCalKindShort, 0), 1);
    EXPECT_FALSE(host.progressShown);
    kit.m_nClassKindCount = counts;
}

// With the RF output off the receivers read only noise: a standard is not
// measured, the page takes the next press at once and the earlier mark stays.
TEST(CalibrationWizards, AStandardIsRefusedWhileTheRfOutputIsOff)
{
    CalibrationHost host;
    CChannel& ch = host.Channel();
    ch.SetStandardMeasured(kCalKindOpen, 0, 1);
    // Sets the shared engine state for one scope. The destructor switches the output on again on
    // every way out, so later tests do not run with it off.
    struct RfOff
    {
        RfOff() { EngineState().rfOutputSetting = 0; }
        ~RfOff() { EngineState().rfOutputSetting = 1; }
    };
    {
        RfOff off;
        for (int kind : {kCalKindOpen, kCalKindShort, kCalKindLoad})
        {
            EXPECT_FALSE(host.onePort->StartStandard(kind, 1)) << kind;
            EXPECT_FALSE(host.onePort->IsMeasuring()) << kind;
            EXPECT_FALSE(ch.IsMeasurePending()) << kind;
            EXPECT_FALSE(host.progressShown) << kind;
            // A refusal must not leave the channel claimed, or the next standard on it would be
            // turned away although nothing is running.
            EXPECT_FALSE(IsCalChannelBusy(ch.GetChannelIndex())) << kind;
        }
    }
    EXPECT_EQ(ch.GetStandardMeasured(kCalKindOpen, 0), 1);
    EXPECT_EQ(ch.GetStandardMeasured(kCalKindShort, 0), 0);
    {
        FakeStandardEngine engine(host, ch);
        // With the output on and an engine answering, the short that was refused above is
        // accepted. Joining the worker before the block ends makes sure the mark is final when it
        // is read.
        ASSERT_TRUE(host.onePort->StartStandard(kCalKindShort, 1));
        host.onePort->JoinWorker();
    }
    EXPECT_EQ(ch.GetStandardMeasured(kCalKindShort, 0), 1);
}

TEST(CalibrationWizards, TheResponseThruPortIsFixedOnTheModel6002)
{
    // The identity is part of the shared instrument record, so it is saved before the loop and put
    // back after the last host is gone.
    const IdentityRecord saved = Instrument().identity;
    for (int model : {6002, 6004})
    {
        CalibrationHost host;
        // Set after the host is built, so the refresh that follows is what applies the model to
        // the key.
        Instrument().identity.modelId = model;
        host.thru->RefreshKeys();
        EXPECT_EQ(host.thru->FindKey(1190)->isEnabled(), model != 6002) << model;
    }
    Instrument().identity = saved;
}

TEST(CalibrationWizards, TrlMenuListsTheMultiPortStandardsAndInstallsNothing)
{
    CalibrationHost host;
    auto* menu = host.Add(new CDlgCalibration_Calibrate_TRLCal(&host.window), PanelId::None, nullptr);
    auto* lineMatch3 =
        host.Add(new CDlgCalibration_Calibtate_TRL_3PortLM(&host.window), PanelId::None, nullptr);
    auto* thruLine4 =
        host.Add(new CDlgCalibration_Calibtate_TRL_4PortTL(&host.window), PanelId::None, nullptr);
    host.Add(new CDlgCalibration_Calibtate_TRL_4PortRF(&host.window), PanelId::None, nullptr);
    // The menu was added without a parent page, so the test puts it in sight directly and does not
    // go through keys.
    ShowPageAndFocus(menu, 1865);
    EXPECT_EQ(menu->TitleKey().GetCaption(), "3-Port TRL Cal");
    EXPECT_EQ(menu->FindKey(1926)->GetValueText(), "1-2-3");
    for (int id : {1926, 1306, 1307})
        EXPECT_FALSE(menu->FindKey(id)->isEnabled()) << id;
    // In three-port mode this key opens the three-port line and match page. The menu's keys lead
    // to other pages once SetFourPortMode(1) is set, as 1865 does below.
    ASSERT_TRUE(host.Press(1867));
    ASSERT_EQ(host.Active(), lineMatch3);
    EXPECT_EQ(lineMatch3->FindKey(1806)->GetCaption(), "1-2 Line/Match");
    EXPECT_EQ(lineMatch3->FindKey(1807)->GetCaption(), "1-2 Fwd(S21)");
    EXPECT_EQ(lineMatch3->FindKey(1808)->GetCaption(), "1-2 Rvs(S12)");
    EXPECT_EQ(lineMatch3->FindKey(1814)->GetCaption(), "2-3 Rvs(S23)");
    // The captions are complete while the measuring key stays greyed: the page can be opened and
    // read, but it starts nothing.
    EXPECT_FALSE(lineMatch3->FindKey(1806)->isEnabled()) << "no multi-port TRL measurement";
    PressTitleKey();
    EXPECT_EQ(host.Active(), menu);
    // The same menu object serves both modes; the refresh after the switch changes its title, its
    // port text and the pages behind its keys.
    menu->SetFourPortMode(1);
    menu->RefreshKeys();
    EXPECT_EQ(menu->TitleKey().GetCaption(), "4-Port TRL Cal");
    EXPECT_EQ(menu->FindKey(1926)->GetValueText(), "1-2-3-4");
    ASSERT_TRUE(host.Press(1865));
    ASSERT_EQ(host.Active(), thruLine4);
    EXPECT_EQ(thruLine4->FindKey(1941)->GetCaption(), "3-4 Thru/Line");
}
