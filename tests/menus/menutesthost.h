#pragma once

// A main-window stand-in for the menu pages: the soft-key column with the
// main menu and the pages of every menu but Calibration and Save/Recall (made
// from the program's panel table), the numeric entry bar, and channels of the
// model, installed as both hosts for the test's lifetime.

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QWidget>
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "app/mainwindow/paneltable.h"
#include "core/settings.h"
#include "fixture/fixturesimulator.h"
#include "menus/common/menuhost.h"
#include "model/instrumentvalues.h"
#include "model/channel.h"
#include "model/instrumentvalues.h"
#include "softkeypress.h"
#include "ui/basedlg.h"
#include "ui/dlginput.h"
#include "ui/dlgmainmenu.h"
#include "ui/softkeyhost.h"
#include "ui/softkeynav.h"
#include "ui/valuekinds.h"
#include "ui/vkeys.h"

inline QApplication& EnsureMenuApp()
{
    static int argc = 1;
    static char name[] = "test_menus";
    static char* argv[] = {name, nullptr};
    if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance()))
        return *app;
    return *new QApplication(argc, argv);
}

// The instrument a test runs against: four ports (or two), full capacity,
// 1 MHz .. 8.5 GHz and -60 .. 10 dBm. Restored afterwards.
struct InstrumentValues
{
    explicit InstrumentValues(int ports = 4)
    {
        EnsureMenuApp();
        Instrument().portCount = ports;
        Instrument().portPairCount = ports == 2 ? 1 : 6;
        g_MaxTraces = 16;
        g_MaxPoints = 20001;
        Instrument().minFrequency = 1e6;
        Instrument().maxFrequency = 8.5e9;
        Instrument().minSourcePower = -60;
        Instrument().maxSourcePower = 10;
        Instrument().identity = {};
        g_SoftkeyColumnWidth = 152;
        CChannel::ResetColorTables();
    }
    ~InstrumentValues()
    {
        Instrument().portCount = saved.ports;
        Instrument().portPairCount = saved.pairs;
        g_MaxTraces = saved.traces;
        g_MaxPoints = saved.points;
        Instrument().minFrequency = saved.fmin;
        Instrument().maxFrequency = saved.fmax;
        Instrument().minSourcePower = saved.pmin;
        Instrument().maxSourcePower = saved.pmax;
    }
    struct Saved
    {
        int ports = Instrument().portCount, pairs = Instrument().portPairCount, traces = g_MaxTraces,
            points = g_MaxPoints;
        double fmin = Instrument().minFrequency, fmax = Instrument().maxFrequency;
        int pmin = Instrument().minSourcePower, pmax = Instrument().maxSourcePower;
    } saved;
};

class MenuTestHost : private InstrumentValues, public CSoftKeyHost, public CMenuHost
{
  public:
    explicit MenuTestHost(int ports = 4, int channels = 1) : InstrumentValues(ports)
    {
        window.resize(1280, 800);
        SetSoftKeyHost(this);
        SetMenuHost(this);
        RefreshHeldChannelRequest() = 0;
        RfOutput() = 1;
        DisplayUpdate() = 1;
        GridShown() = 1;
        AddChannels(channels);
        bar = new CDlgInput(&window);
        bar->setGeometry(0, 0, 1280 - 152, 52);
        bar->hide();
        SetInputBar(bar);
        mainMenu = new CDlgMainMenu(&window);
        Place(mainMenu);
        AddPanel(mainMenu, PanelId::MainMenu);
        pages = CreatePages();
        for (CBaseDlg* page : pages)
            Place(page);
        mainMenu->show();
        window.show();
    }
    ~MenuTestHost() override
    {
        // The pages go before the channels they refer to.
        for (CBaseDlg* page : pages)
            delete page;
        delete mainMenu;
        SetSoftKeyHost(nullptr);
        SetMenuHost(nullptr);
    }

    // The pages under the main menu but outside the Calibration and
    // Save/Recall menus (their tests build those with hosts of their own), in
    // the panel table's order, hidden, listed with the host by their names
    // and linked to the pages they return to.
    std::vector<CBaseDlg*> CreatePages()
    {
        auto taken = [](PanelClass c)
        {
            for (PanelClass p = c; p != PanelClass::None; p = PanelRowOf(p).parent)
            {
                if (p == PanelClass::CDlgCalibration || p == PanelClass::CDlgSave)
                    return false;
                if (p == PanelClass::CDlgMainMenu)
                    return p != c;
            }
            return false;
        };
        std::array<CBaseDlg*, kPanelClassCount> byClass{};
        byClass[size_t(PanelClass::CDlgMainMenu)] = mainMenu;
        std::vector<CBaseDlg*> made;
        for (size_t i = 0; i < kPanelClassCount; ++i)
        {
            const PanelRow& row = PanelTable()[i];
            if (!row.create || !taken(PanelClass(i)))
                continue;
            auto* page = qobject_cast<CBaseDlg*>(row.create(&window));
            page->hide();
            AddPanel(page, row.id);
            made.push_back(page);
            byClass[i] = page;
        }
        for (size_t i = 0; i < kPanelClassCount; ++i)
            if (byClass[i] && PanelClass(i) != PanelClass::CDlgMainMenu)
            {
                const PanelClass parent = PanelTable()[i].parent;
                byClass[i]->SetParentPanel(parent == PanelClass::None ? nullptr : byClass[size_t(parent)]);
            }
        return made;
    }

    void Place(CBaseDlg* page)
    {
        page->setParent(&window);
        page->setGeometry(1280 - 152, 0, 152, 770);
        page->hide();
    }

    // A page a test builds itself: placed, under `parent`, listed with the
    // host as `id` and deleted with the other pages.
    template <class Page> Page* Add(Page* page, PanelId id, CBaseDlg* parent)
    {
        Place(page);
        page->SetParentPanel(parent);
        AddPanel(page, id);
        pages.push_back(page);
        return page;
    }

    // CMenuHost
    int GetChannelCount() const override { return channelCount; }
    CChannel* GetChannel(int index) const override
    {
        return index >= 0 && index < int(channels.size()) ? channels[size_t(index)].get() : nullptr;
    }
    // As the main window: the channels beyond the count stay, off screen.
    void SetChannelCount(int n) override
    {
        if (n < 1)
            return;
        AddChannels(n);
        if (n < channelCount && activeChannel >= n)
            SetActiveChannelTrace(n - 1, Channel(n - 1).GetActiveTrace());
        channelCount = n;
    }
    void AddChannels(int n)
    {
        for (int i = int(channels.size()); i < n; ++i)
        {
            auto c = std::make_unique<CChannel>(i);
            c->ApplyStimulus();
            c->InitGraphsAndTraces();
            this->channels.push_back(std::move(c));
        }
        channelCount = std::max(channelCount, n);
    }
    int GetActiveChannel() const override { return activeChannel; }
    void SetActiveChannelTrace(int channel, int trace) override
    {
        activeChannel = channel;
        CMenuHost::SetActiveChannelTrace(channel, trace);
    }
    int IsPowerTestMode() const override { return powerTestMode; }
    void SetPowerTestMode(int on) override { powerTestMode = on; }
    int MonitorCount() const override { return monitors; }
    void SignalTrigSingle() override
    {
        CMenuHost::SignalTrigSingle();
        if (onTrigSingle)
            onTrigSingle();
    }

    // CSoftKeyHost
    // The channels' top edge: below the entry bar while it is shown.
    void ArrangeChannels() override { channelTop = bar && !bar->isHidden() ? 52 : 0; }
    std::string ActiveParameterName() const override
    {
        const CTrace* t = MenuTrace(-1, -1);
        return t ? t->GetParameterName() : std::string();
    }
    std::string ActiveTraceFormat() const override
    {
        const CTrace* t = MenuTrace(-1, -1);
        return t ? t->GetFormatName() : std::string();
    }
    MeasurementContext ActiveMeasurementContext() const override
    {
        MeasurementContext m;
        const CTrace* t = MenuTrace(-1, -1);
        const CChannel* c = MenuChannel(-1);
        const CFixtureSimulator* f = c ? c->GetFixtureSimulator() : nullptr;
        m.balancedParameter = t && t->IsBalanced();
        m.fixtureSimulatorOn = f && f->IsEnabled();
        if (f)
            m.balancedTopology = f->GetBalancedTopology();
        return m;
    }

    CChannel& Channel(int i = 0) { return *channels[size_t(i)]; }
    CTrace& Trace(int c = 0, int t = 0) { return *channels[size_t(c)]->GetTrace(t); }

    // The visible page.
    CBaseDlg* Active() const { return CSoftKeyNav::Instance().GetActivePanel(); }
    // Presses the visible page's key with that control number as the keyboard
    // does; false when the key is not a usable key of the visible page.
    bool Press(int controlId) { return PressSoftKey(controlId); }
    // The title key of the visible page.
    void PressTitle() { PressTitleKey(); }
    // Types into the entry bar: digits, '.', '-', and unit letters (G, M, K, ...)
    // or '\n' for Enter.
    void Type(const std::string& text) { TypeIntoEntryBar(*bar, text); }

    QWidget window;
    CDlgInput* bar = nullptr;
    CDlgMainMenu* mainMenu = nullptr;
    std::vector<CBaseDlg*> pages;
    std::vector<std::unique_ptr<CChannel>> channels;
    int activeChannel = 0;
    int channelCount = 0;
    int channelTop = 0;
    int powerTestMode = 0;
    int monitors = 1;
    std::function<void()> onTrigSingle;
};
