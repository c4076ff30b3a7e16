#pragma once
// The main window shown and active, with the application's input router
// installed as the program runs it, so that keys reach it as the window
// system delivers them.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>

#include "app/mainwindow/inputrouter.h"
#include "app/mainwindow/mainwindow.h"
#include "mainwindowfolder.h"
#include "ui/softkeynav.h"

class RoutedMainWindowTest : public ::testing::Test
{
  public:
    void SetUp() override
    {
        ASSERT_TRUE(m_dlg.Create());
        m_dlg.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&m_dlg));
        m_dlg.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&m_dlg));
        m_router.SetMainWindow(&m_dlg);
        CInputRouter::DispatchKey() = [](int code) { return CSoftKeyNav::Instance().DispatchKey(code); };
        qApp->installEventFilter(&m_router);
    }
    void TearDown() override { qApp->removeEventFilter(&m_router); }

    MainWindowFolder m_window{platform::kIdYes};
    CMainWindow m_dlg;
    CInputRouter m_router;
};
