// The Frequency Offset page and its editor: port ranges, the editor's file
// and its keys.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <fstream>

#include "menus/common/pages.h"
#include "menus/menutesthost.h"
#include "menus/system/dlgfreqoffset.h"
#include "menus/system/dlgsweepsetup.h"
#include "ops/saverecallhost.h"
#include "platform/messagebox.h"
#include "testfolder.h"
#include "ui/keytablepage.h"

namespace
{
class StateFolderHost : public CSaveRecallHost
{
  public:
    std::string StateFolder() const override { return folder; }
    std::string folder;
};

// The editor as the main window docks it, shown by the page's Edit key.
class OffsetHost : public MenuTestHost
{
  public:
    OffsetHost()
    {
        editor = new CDlgSweepSetup_FreqOffset_Edit(&window);
        editor->setGeometry(0, 600, 1280 - 152, 150);
        editor->hide();
    }
    ~OffsetHost() override { delete editor; }
    void ShowFreqOffsetEditor(bool show) override { editor->setVisible(show); }
    CDlgSweepSetup_FreqOffset_Edit* editor = nullptr;
};
} // namespace

TEST(FreqOffset, PortRangesAreClampedAndBadFactorsCountAsOne)
{
    const double lo = 1e6, hi = 8.5e9;
    const struct
    {
        int m, d;
        double offset, start, stop;
    } cases[] = {
        {2, 1, 1e6, 2.001e9, 4.001e9}, // the worked example on 1-2 GHz
        {5, 1, 1e6, 5.001e9, hi},      // the stop is held to the top frequency
        {1, 2, 0, 0.5e9, 1e9},
        {1, 0, 0, 1e9, 2e9},           // a divider of 0 counts as 1
        {0, 1, 0, 1e9, 2e9},           // so does a multiplier outside 1..1000
        {1001, 1, 0, 1e9, 2e9},
        {1, 1, -5e9, lo, lo},
    };
    for (const auto& c : cases)
    {
        const auto [start, stop] = FreqOffsetPortRange(1e9, 2e9, c.m, c.d, c.offset, lo, hi);
        EXPECT_DOUBLE_EQ(start, c.start) << c.m << " " << c.d;
        EXPECT_DOUBLE_EQ(stop, c.stop) << c.m << " " << c.d;
    }
}

TEST(FreqOffset, EditKeyShowsTheEditorAndDoneWritesAnExistingSection)
{
    OffsetHost host;
    TestFolder folder;
    StateFolderHost files;
    files.folder = folder.Path();
    SetSaveRecallHost(&files);
    std::vector<std::string> boxes;
    platform::SetMessageBoxHandler(
        [&](const std::string& text, const std::string&, unsigned)
        {
            boxes.push_back(text);
            return platform::kIdOk;
        });
    host.Channel().SetStimulusAll(1e9, 2e9, 1.5e9, 1e9);
    // The Sweep Setup page does not offer the page: it is shown as a
    // component that wants the bands would show it.
    ASSERT_TRUE(host.Press(1104));
    CDlgSweepSetup_FreqOffSet& page = *Pages::Find<CDlgSweepSetup_FreqOffSet>();
    ShowPageAndFocus(&page, int(ControlId::Edit));
    ASSERT_EQ(host.Active(), &page);
    ASSERT_TRUE(host.Press(1162));
    EXPECT_TRUE(host.editor->isVisible());
    EXPECT_EQ(page.IsEditorShown(), 1);

    CDlgSweepSetup_FreqOffset_Edit& e = *host.editor;
    // A click in a field selects its text: what is typed replaces it.
    e.MultiplierField(0).setText("1");
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(3, 3), QPointF(3, 3), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(&e.MultiplierField(0), &press);
    EXPECT_EQ(e.MultiplierField(0).selectedText().toStdString(), "1");
    QKeyEvent two(QEvent::KeyPress, Qt::Key_2, Qt::NoModifier, "2");
    QCoreApplication::sendEvent(&e.MultiplierField(0), &two);
    EXPECT_EQ(e.MultiplierField(0).text().toStdString(), "2");
    e.MultiplierField(0).setText("2");
    e.OffsetField(0).setText("1M");
    e.OffsetField(1).setText("1.5k");
    e.DividerField(1).setText("0");
    EXPECT_TRUE(e.HandleKey(Qt::Key_Return));
    EXPECT_EQ(e.StartField(0).text().toStdString(), "2.001G");
    EXPECT_EQ(e.StopField(0).text().toStdString(), "4.001G");
    // The channel holds the port ranges; it shows them only while
    // "Frequency Offset" is ticked, until Done.
    double s1 = 0, e1 = 0, s2 = 0, e2 = 0;
    host.Channel().GetPortStimulus(s1, e1, s2, e2);
    EXPECT_EQ(s1, 2.001e9);
    EXPECT_EQ(e1, 4.001e9);
    EXPECT_EQ(s2, 1e9 + 1500); // a divider of 0 counts as 1
    EXPECT_EQ(e2, 2e9 + 1500);
    EXPECT_EQ(host.Channel().IsPortStimulusShown(), 0);
    e.StateBox().setChecked(true);
    e.MultiplierField(1).setText("3");
    e.DividerField(1).setText("2");
    EXPECT_TRUE(e.HandleKey(Qt::Key_Return));
    EXPECT_EQ(host.Channel().IsPortStimulusShown(), 1);
    host.Channel().GetPortStimulus(s1, e1, s2, e2);
    EXPECT_EQ(s2, 1.5e9 + 1500);
    EXPECT_EQ(e2, 3e9 + 1500);
    e.OnDone();
    EXPECT_EQ(host.Channel().IsPortStimulusShown(), 0);
    e.MultiplierField(1).setText("1");
    e.DividerField(1).setText("0");

    // Without the channel's section the file is left as it is.
    const std::string path = folder.File(CDlgSweepSetup_FreqOffset_Edit::kFileName);
    std::ofstream(path) << "[Channel0]\nFOMState=0\n";
    e.StateBox().setChecked(true);
    e.ChannelField().setText("2");
    e.OnDone();
    EXPECT_EQ(Slurp(path), "[Channel0]\nFOMState=0\n");
    e.ChannelField().setText("1");
    e.OffsetField(1).setText("0.7");
    e.OnDone();
    const std::string written = Slurp(path);
    for (const char* line : {"FOMState=1", "FOMMultiplier[0]=2", "FOMDivider[0]=1", "FOMOffset[0]=1000000",
                             "FOMMultiplier[1]=1", "FOMDivider[1]=0", "FOMOffset[1]=0"})
        EXPECT_NE(written.find(line), std::string::npos) << line << "\n" << written;
    e.OffsetField(1).setText("1.5k");
    e.OnDone();
    EXPECT_NE(Slurp(path).find("FOMOffset[1]=1500"), std::string::npos);

    // A channel outside the capacity: the message, the number back to 1.
    e.ChannelField().setText("99");
    EXPECT_FALSE(e.Recalculate());
    EXPECT_EQ(boxes, (std::vector<std::string>{"Out of Range !"}));
    EXPECT_EQ(e.ChannelField().text().toStdString(), "1");

    // Esc hands the keys back and leaves the editor; Edit then shows it again.
    EXPECT_TRUE(e.HandleKey(Qt::Key_Escape));
    EXPECT_EQ(page.IsEditorShown(), 0);
    EXPECT_TRUE(host.editor->isVisible());
    ASSERT_TRUE(host.Press(1162));
    EXPECT_EQ(page.IsEditorShown(), 1);
    EXPECT_TRUE(host.editor->isVisible());
    host.PressTitle();
    EXPECT_FALSE(host.editor->isVisible());
    EXPECT_EQ(page.IsEditorShown(), 0);
    EXPECT_EQ(host.Active(), Pages::Find<CDlgSweepSetup>());
    platform::SetMessageBoxHandler(nullptr);
    SetSaveRecallHost(nullptr);
}

TEST(FreqOffset, TheFieldsShowTheFactorsTheRangesAreMadeWith)
{
    OffsetHost host;
    host.Channel().SetStimulusAll(1e9, 2e9, 1.5e9, 1e9);
    CDlgSweepSetup_FreqOffset_Edit& e = *host.editor;
    const struct
    {
        const char *multiplier, *divider, *shownMultiplier, *shownDivider;
        double start, stop;
    } cases[] = {
        {"3", "2", "3", "2", 1.5e9, 3e9},
        {"2000", "2", "1", "2", 0.5e9, 1e9}, // above 1000: 1
        {"abc", "4", "1", "4", 0.25e9, 0.5e9},
        {"2", "2.5", "2", "1", 2e9, 4e9},    // no whole number: 1
        {"2", "-3", "2", "1", 2e9, 4e9},
        {"", "0", "1", "1", 1e9, 2e9},
    };
    for (const auto& c : cases)
        for (int port = 0; port < 2; ++port)
        {
            e.MultiplierField(port).setText(c.multiplier);
            e.DividerField(port).setText(c.divider);
            ASSERT_TRUE(e.HandleKey(Qt::Key_Return));
            EXPECT_EQ(e.MultiplierField(port).text().toStdString(), c.shownMultiplier) << c.multiplier;
            EXPECT_EQ(e.DividerField(port).text().toStdString(), c.shownDivider) << c.divider;
            double s[2] = {}, t[2] = {};
            host.Channel().GetPortStimulus(s[0], t[0], s[1], t[1]);
            EXPECT_EQ(s[port], c.start) << c.multiplier << " / " << c.divider;
            EXPECT_EQ(t[port], c.stop) << c.multiplier << " / " << c.divider;
            // The bands are only shown: the channel sweeps its own range.
            EXPECT_EQ(host.Channel().GetStartStimulus(), 1e9);
            EXPECT_EQ(host.Channel().GetStopStimulus(), 2e9);
        }
}
