#pragma once

// The menu test host with the limit and ripple tables docked under it and
// the confirmation panel, as the main window has them.

#include <optional>
#include <string>
#include <vector>

#include "menus/menutesthost.h"
#include "ops/saverecallhost.h"
#include "platform/messagebox.h"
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
        rippleTable = new CTableRipple(&window);
        rippleTable->setGeometry(0, 600, 1280 - 152, 150);
        rippleTable->hide();
        ok = new CDlgOK(&window);
        Place(ok);
        AddPanel(ok, PanelId::Confirm);
    }
    ~AnalysisTestHost() override
    {
        RemovePanel(ok);
        delete ok;
        delete limitTable;
        delete rippleTable;
    }

    bool IsTableViewVisible(TableView view) const override
    {
        const CTableStrip* table = TableViewWidget(view);
        return table && table->isVisible();
    }
    void ShowTableView(TableView view, bool show) override
    {
        if (CTableStrip* table = TableViewWidget(view))
            table->setVisible(show);
    }
    CTableStrip* TableViewWidget(TableView view) const override
    {
        return view == TableView::Limit ? static_cast<CTableStrip*>(limitTable)
               : view == TableView::Ripple ? rippleTable
                                           : nullptr;
    }
    std::vector<RippleSegment> ActiveRippleSegments() const override
    {
        const CTrace* t = MenuTrace(-1, -1);
        return t ? t->GetRippleSegments() : std::vector<RippleSegment>();
    }

    CEditListCtrl& LimitList() { return limitTable->List(); }
    CEditListCtrl& RippleList() { return rippleTable->List(); }

    CTableLimit* limitTable = nullptr;
    CTableRipple* rippleTable = nullptr;
    CDlgOK* ok = nullptr;
};

// For its life every file choice is kept and answered with `answer`, and
// every message box answered OK and kept as "caption: text"; the handlers
// of before come back at its end, also when a test stops early.
struct SaveAnswers
{
    SaveAnswers()
    {
        m_oldBox = platform::SetMessageBoxHandler(
            [this](const std::string& text, const std::string& caption, unsigned)
            {
                boxes.push_back(caption + ": " + text);
                return platform::kIdOk;
            });
        m_oldChoice = SetFileChoiceHandler(
            [this](const FileChoice& c)
            {
                asked = c;
                return answer;
            });
    }
    ~SaveAnswers()
    {
        SetFileChoiceHandler(m_oldChoice);
        platform::SetMessageBoxHandler(m_oldBox);
    }
    SaveAnswers(const SaveAnswers&) = delete;
    SaveAnswers& operator=(const SaveAnswers&) = delete;

    std::optional<std::string> answer;
    FileChoice asked;
    std::vector<std::string> boxes;

  private:
    platform::MessageBoxHandler m_oldBox;
    FileChoiceHandler m_oldChoice;
};
