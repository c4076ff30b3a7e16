// Every page the main window builds, shown in its soft-key column as the
// framework shows a page: it is the visible page, shows its keys, and its
// picture is saved (tests/ui/compare_pages.sh compares two builds' pictures
// pixel for pixel).
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <set>
#include <string>

#include "app/mainwindow/mainwindow.h"
#include "mainwindowfolder.h"
#include "pagepictures.h"
#include "ui/basedlg.h"
#include "ui/softkeynav.h"

namespace
{
void Pump()
{
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

TEST(MainWindowPages, EveryPageShowsItsKeysInTheColumn)
{
    MainWindowFolder window{platform::kIdYes};
    CMainWindow dlg;
    ASSERT_TRUE(dlg.Create());
    dlg.show();
    Pump();
    const std::vector<CBaseDlg*>& pages = dlg.PanelList();
    ASSERT_FALSE(pages.empty());
    std::set<std::string> names;
    for (CBaseDlg* page : pages)
    {
        const std::string name = page->metaObject()->className();
        EXPECT_TRUE(names.insert(name).second) << name << " twice";
        dlg.ShowMenuPanel(page);
        Pump();
        EXPECT_EQ(CSoftKeyNav::Instance().GetActivePanel(), page) << name;
        EXPECT_TRUE(page->isVisible()) << name;
        EXPECT_GT(page->GetItemCount(), 0) << name;
        EXPECT_TRUE(SavePagePicture(page, "mainwindow", QString::fromStdString(name))) << name;
    }
    EXPECT_TRUE(dlg.StopWorkerThreads(1000));
}
} // namespace
