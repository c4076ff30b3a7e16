// The pages' keys by control id, as the menu bar and the shortcut keys will
// reach them: the row of an id is the key the user navigates to, and a press
// by id does what the key's press does.
#include <gtest/gtest.h>

#include "menus/common/pages.h"
#include "menus/menutesthost.h"
#include "menus/system/dlgstimulus.h"
#include "menus/system/dlgtrigger.h"
#include "ui/keytablepage.h"

namespace
{
TEST(PageKeys, EveryNavigableKeyIsTheRowOfItsId)
{
    MenuTestHost host;
    int pages = 0;
    for (CBaseDlg* panel : host.pages)
    {
        auto* page = dynamic_cast<CKeyTablePage*>(panel);
        ASSERT_NE(page, nullptr);
        ++pages;
        for (int i = 0; i < page->GetItemCount(); ++i)
        {
            const int id = page->GetItem(i)->GetControlId();
            ASSERT_NE(page->FindRow(id), nullptr) << id;
            EXPECT_EQ(page->FindKey(id), page->GetItem(i)) << id;
            EXPECT_EQ(page->FindRow(id)->style, page->GetItem(i)->GetStyle()) << id;
        }
        EXPECT_EQ(page->FindKey(1194), &page->TitleKey());
    }
    EXPECT_EQ(pages, 93);
}

TEST(PageKeys, PressKeyOpensTheEntryOfAValueKey)
{
    MenuTestHost host;
    CDlgStimulus* page = Pages::Find<CDlgStimulus>();
    SoftKeyHost().ShowMenuPanel(page);
    ASSERT_TRUE(page->PressKey(1102)); // Center
    EXPECT_FALSE(host.bar->isHidden());
    EXPECT_EQ(page->GetCurSel(), 2);
    host.Type("2G\n");
    EXPECT_DOUBLE_EQ(host.Channel().GetCenterStimulus(), 2e9);
}

TEST(PageKeys, PressKeyRunsASettingKeyAndFailsForOthers)
{
    MenuTestHost host;
    CDlgTrigger* page = Pages::Find<CDlgTrigger>();
    SoftKeyHost().ShowMenuPanel(page);
    ASSERT_TRUE(page->PressKey(1865)); // Ext Trig Output
    EXPECT_EQ(CDlgTrigger::GetExtTriggerOutput(), 1);
    EXPECT_EQ(page->Key(18).GetValueText(), "ON");
    EXPECT_FALSE(page->PressKey(1867)); // the greyed Low Latency key
    EXPECT_FALSE(page->PressKey(1864)); // the hidden external-input key
    EXPECT_FALSE(page->PressKey(1283)); // a separator
    EXPECT_FALSE(page->PressKey(4242));
    ASSERT_TRUE(page->PressKey(1173)); // Trigger Source
    EXPECT_EQ(host.Active(), Pages::Find<CDlgTrigger_Source>());
}
} // namespace
