#pragma once

// The menu test host with the limit table docked under it and the
// confirmation panel, as the main window has them.

#include "menus/menutesthost.h"
#include "ui/dlgok.h"
#include "ui/soliddlg.h"

class AnalysisTestHost : public MenuTestHost
{
  public:
    explicit AnalysisTestHost(int ports = 4, int channels = 1) : MenuTestHost(ports, channels)
    {
        limitTable = new CTableLimit(&window);
        limitTable->setGeometry(0, 600, 1280 - 152, 150);
        limitTable->hide();
        ok = new CDlgOK(&window);
        Place(ok);
        AddPanel(ok, PanelId::Confirm);
    }
    ~AnalysisTestHost() override
    {
        RemovePanel(ok);
        delete ok;
        delete limitTable;
    }

    bool IsTableViewVisible(TableView view) const override
    {
        return view == TableView::Limit && limitTable->isVisible();
    }
    void ShowTableView(TableView view, bool show) override
    {
        if (view == TableView::Limit)
            limitTable->setVisible(show);
    }
    CTableStrip* TableViewWidget(TableView view) const override
    {
        return view == TableView::Limit ? limitTable : nullptr;
    }

    CEditListCtrl& LimitList() { return limitTable->List(); }

    CTableLimit* limitTable = nullptr;
    CDlgOK* ok = nullptr;
};
