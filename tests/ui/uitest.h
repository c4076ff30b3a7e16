#pragma once

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>

#include "ui/basedlg.h"
#include "ui/softkeyhost.h"

// One application object for every widget test of the folder.
inline QApplication& EnsureApp()
{
    static int argc = 1;
    static char name[] = "test_ui";
    static char* argv[] = {name, nullptr};
    if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance()))
        return *app;
    return *new QApplication(argc, argv);
}

// A main-window stand-in: a top-level window holding the column, installed
// as the soft-key host for the test's lifetime, recording what the
// framework asks of the main window.
struct AppFirst
{
    AppFirst() { EnsureApp(); }
};

class TestHost : private AppFirst, public CSoftKeyHost
{
  public:
    TestHost()
    {
        window.resize(1000, 700);
        SetSoftKeyHost(this);
        g_SoftkeyColumnWidth = 152;
        g_BottomAreaHeight = 0;
        g_MarkerTableShown = 0;
        g_DemoMode = 0;
    }
    ~TestHost() override { SetSoftKeyHost(nullptr); }

    // Places a page in the column (hidden unless shown) and lists it.
    void Add(CBaseDlg* page, PanelId id, bool shown = false)
    {
        page->setParent(&window);
        page->setGeometry(848, 0, 152, 672);
        AddPanel(page, id);
        page->setVisible(shown);
    }

    void ShowSoftkeyColumn(bool show) override
    {
        ++columnChanges;
        CSoftKeyHost::ShowSoftkeyColumn(show);
    }
    void ArrangeChannels() override { ++arrangeCount; }
    void RunHelpBox() override { ++helpBoxRuns; }
    std::string ActiveParameterName() const override { return parameter; }
    std::string ActiveTraceFormat() const override { return format; }
    bool ActiveTraceTimeDomainOn() const override { return timeDomain; }
    MeasurementContext ActiveMeasurementContext() const override { return measurement; }
    bool IsTableViewVisible(TableView view) const override { return tableShown[int(view)]; }
    void ShowTableView(TableView view, bool show) override { tableShown[int(view)] = show; }

    QWidget window;
    int columnChanges = 0;
    int arrangeCount = 0;
    int helpBoxRuns = 0;
    std::string parameter = "S11";
    std::string format = "Log Mag";
    bool timeDomain = false;
    MeasurementContext measurement;
    bool tableShown[4] = {};
};

// Sends a key press to whatever widget has the focus (or to w).
inline void PressKey(QWidget* w, int qtKey, Qt::KeyboardModifiers mods = Qt::NoModifier,
                     const QString& text = {})
{
    QKeyEvent press(QEvent::KeyPress, qtKey, mods, text);
    QApplication::sendEvent(w, &press);
    QKeyEvent release(QEvent::KeyRelease, qtKey, mods, text);
    QApplication::sendEvent(w, &release);
}
