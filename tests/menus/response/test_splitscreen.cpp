// The Split Screen Setting dialog driven by mouse clicks and keys, as a user
// works it: the channels it assigns reach the channel layout's lists only
// through OK.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QTest>

#include "menus/menutesthost.h"
#include "menus/response/dlgdisplay_pages.h"
#include "menus/response/dlgsplitscreen.h"
#include "platform/messagebox.h"

namespace
{
// Works the dialog against a test host with two monitors and eight channels. The constructor
// empties the layout's lists, records message boxes and resets the dialog before showing it, and
// the tests then press its controls through Click and Key. What they cause is read at three
// places: the table through Rows, the dialog's own WorkingList, and the layout's
// SplitChannelLists, which change only when OK succeeds. The lists and the message box handler
// outlive a test, so the destructor puts both back.
class SplitScreenDialog : public ::testing::Test
{
  protected:
    SplitScreenDialog()
    {
        // The dialog is a member and already built when this body runs. ResetDialog below makes it
        // take up these counts, so they are set first.
        host.monitors = 2;
        host.SetChannelCount(8);
        CDlgDisplay_AllocChannels::ClearAllSplitChannels();
        // Answering at once keeps a message box from waiting for a user. The handler captures
        // this, so it must be replaced before the fixture goes.
        m_old = platform::SetMessageBoxHandler(
            [this](const std::string& text, const std::string&, unsigned)
            {
                messages.push_back(text);
                return platform::kIdOk;
            });
        dialog.ResetDialog();
        dialog.show();
    }
    ~SplitScreenDialog() override
    {
        platform::SetMessageBoxHandler(m_old);
        CDlgDisplay_AllocChannels::ClearAllSplitChannels();
    }
    // Check boxes and radio buttons react only on their indicator and label, so the click lands
    // near the left edge. The middle of a wide widget could miss.
    void Click(QWidget* w) { QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(4, w->height() / 2)); }
    // A push button pressed from the keyboard.
    void Key(ControlId id)
    {
        QPushButton* b = dialog.Button(id);
        b->setFocus();
        QTest::keyClick(b, Qt::Key_Space);
    }
    // One string per row, both columns joined by a bar. The channel text ends in a space, which
    // the expected strings must include.
    std::vector<std::string> Rows() const
    {
        std::vector<std::string> rows;
        const QTableWidget* t = dialog.Table();
        for (int r = 0; r < t->rowCount(); ++r)
            rows.push_back((t->item(r, 0)->text() + "|" + t->item(r, 1)->text()).toStdString());
        return rows;
    }

    // The host is declared before the dialog, whose parent is the host's window. Members are
    // destroyed in reverse order, so the dialog goes first and the window never deletes it.
    MenuTestHost host;
    CDlgDisplay_SplitScreen_Ini dialog{&host.window};
    std::vector<std::string> messages;

  private:
    platform::MessageBoxHandler m_old;
};
} // namespace

TEST_F(SplitScreenDialog, QuickSplitDealsTheChannelsOverTheMonitorsAndOkHandsThemOver)
{
    EXPECT_TRUE(dialog.ScreenRadio(0)->isChecked());
    EXPECT_TRUE(dialog.ScreenRadio(1)->isEnabled());
    EXPECT_FALSE(dialog.ScreenRadio(2)->isEnabled()) << "no third monitor";
    EXPECT_TRUE(dialog.ChannelCheck(7)->isEnabled());
    EXPECT_FALSE(dialog.ChannelCheck(8)->isEnabled()) << "channel 9 is not on screen";

    // OK before any assignment applies nothing.
    Key(ControlId::DialogOk);
    EXPECT_EQ(messages, std::vector<std::string>{"Channel allocation not completed!"});
    EXPECT_TRUE(dialog.isVisible());

    Key(ControlId::QuickSplit);
    // Channels are dealt in turn: index 0 to monitor 0, 1 to monitor 1, 2 to monitor 0 again. The
    // table counts channels from 1, the lists from 0.
    EXPECT_EQ(Rows(), (std::vector<std::string>{"Main Screen|Ch1 Ch3 Ch5 Ch7 ", "ScreenEx1|Ch2 Ch4 Ch6 Ch8 "}));
    EXPECT_FALSE(dialog.ChannelCheck(0)->isEnabled());
    EXPECT_TRUE(CDlgDisplay_AllocChannels::SplitChannelLists()[0].empty()) << "nothing before OK";
    Key(ControlId::DialogOk);
    EXPECT_EQ(messages.size(), 1u);
    EXPECT_FALSE(dialog.isVisible());
    const auto lists = CDlgDisplay_AllocChannels::SplitChannelLists();
    EXPECT_EQ(lists[0], (std::vector<int>{0, 2, 4, 6}));
    EXPECT_EQ(lists[1], (std::vector<int>{1, 3, 5, 7}));
    EXPECT_TRUE(lists[2].empty());
}

TEST_F(SplitScreenDialog, AddDeleteAndCancel)
{
    // Channels 1 and 3 to the second monitor, the rest to the main screen.
    Click(dialog.ScreenRadio(1));
    Click(dialog.ChannelCheck(0));
    Click(dialog.ChannelCheck(2));
    Key(ControlId::SplitScreenAdd);
    EXPECT_EQ(dialog.WorkingList(1), (std::vector<int>{0, 2}));
    EXPECT_FALSE(dialog.ChannelCheck(0)->isEnabled());
    EXPECT_TRUE(dialog.ChannelCheck(0)->isChecked()) << "assigned boxes stay checked";
    // Add with nothing checked adds no row.
    Key(ControlId::SplitScreenAdd);
    // Boxes 0 and 2 are still checked but disabled, so this also shows that assigned channels are
    // not taken twice.
    EXPECT_EQ(Rows(), std::vector<std::string>{"ScreenEx1|Ch1 Ch3 "});

    Click(dialog.ScreenRadio(0));
    for (int c : {1, 3, 4})
        Click(dialog.ChannelCheck(c));
    Key(ControlId::SplitScreenAdd);
    Key(ControlId::DialogOk);
    EXPECT_EQ(messages, std::vector<std::string>{"Channel allocation not completed!"}) << "6 to 8 still free";

    // Delete releases the selected row's screen.
    dialog.Table()->selectRow(0);
    // Rows stand in the order they were added, so row 0 is ScreenEx1 and not the main screen.
    Key(ControlId::SplitScreenDelete);
    EXPECT_EQ(Rows(), std::vector<std::string>{"Main Screen|Ch2 Ch4 Ch5 "});
    EXPECT_TRUE(dialog.ChannelCheck(0)->isEnabled());
    EXPECT_FALSE(dialog.ChannelCheck(0)->isChecked());
    EXPECT_TRUE(dialog.WorkingList(1).empty());

    // Cancel (and Esc) leave the layout's lists as they were.
    CDlgDisplay_AllocChannels::AddSplitChannel(0, 5);
    Key(ControlId::DialogCancel);
    EXPECT_FALSE(dialog.isVisible());
    // Shown again without a reset, so that Esc is tried on the same unfinished allocation.
    dialog.show();
    QTest::keyClick(&dialog, Qt::Key_Escape);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(CDlgDisplay_AllocChannels::SplitChannelLists()[0], std::vector<int>{5});

    // Delete on an empty table or without a selection does nothing.
    dialog.ResetDialog();
    Key(ControlId::SplitScreenDelete);
    EXPECT_TRUE(Rows().empty());
}

TEST_F(SplitScreenDialog, ResetFollowsTheMonitorsAndChannelsThereAreNow)
{
    host.monitors = 20; // more than the dialog handles
    host.SetChannelCount(2);
    dialog.ResetDialog();
    EXPECT_TRUE(dialog.ScreenRadio(15)->isEnabled());
    Key(ControlId::QuickSplit);
    // Monitors that get no channel get no row: two channels give two rows, however many monitors
    // there are.
    EXPECT_EQ(Rows(), (std::vector<std::string>{"Main Screen|Ch1 ", "ScreenEx1|Ch2 "}));
    Key(ControlId::DialogOk);
    EXPECT_TRUE(messages.empty());
}
