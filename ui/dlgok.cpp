/*
 * Guards a key behind OK and Cancel. The asking page is stored as the return panel and looked up
 * in one shared rule table, whose rule tells OK how to act and Cancel which key to focus. OK and
 * Cancel both clear the return panel, so it has to be set again before the next question.
 */
#include "ui/dlgok.h"

#include "core/strings.h"

CDlgOK::CDlgOK(QWidget* parent) : CBaseDlg(parent)
{
    BindTitleKey(
        m_title, kTitleKeyId, [this] { OnTitle(); }, int(KeyStyle::Title));
    m_title.SetCaption("Calibrate");
    BindKey(m_ok, int(ControlId::DialogOk), int(KeyStyle::Command), [this] { OnOk(); });
    BindKey(m_cancel, int(ControlId::DialogCancel), int(KeyStyle::Command), [this] { OnCancel(); });
    RefreshKeys();
}

CDlgOK::~CDlgOK() = default;

CReturnRules<ConfirmReturnRule>& CDlgOK::Rules()
{
    static CReturnRules<ConfirmReturnRule> rules;
    return rules;
}

void CDlgOK::RefreshKeys()
{
    m_ok.SetCaption(LoadResString(StringId::OK));
    m_cancel.SetCaption(LoadResString(StringId::EntryCancel));
}

void CDlgOK::ReturnTo(CBaseDlg* page, int focusId)
{
    if (!page)
        return;
    page->show();
    if (focusId)
        FocusPageKey(page, focusId);
}

void CDlgOK::OnOk()
{
    CBaseDlg* page = m_return;
    const ConfirmReturnRule* rule = Rules().Find(page);
    // A page without a rule falls to the second branch and is treated as a calibration page with
    // no onOk.
    if (page && rule && rule->kind == ConfirmReturnRule::Action)
    {
        if (rule->onOk)
            rule->onOk(*page);
    }
    else if (page)
    {
        page->ClearKeyMarks();
        if (rule && rule->onOk)
            rule->onOk(*page);
        ReturnTo(page, int(ControlId::Cancel));
        if (CSkinBtn* done = FindPageKey(page, int(ControlId::Done)))
            done->setEnabled(false);
    }
    hide();
    m_return = nullptr;
}

void CDlgOK::OnCancel()
{
    // OnTitle still reads m_return, so it is cleared only afterwards.
    OnTitle();
    m_return = nullptr;
}

void CDlgOK::OnTitle()
{
    const ConfirmReturnRule* rule = Rules().Find(m_return);
    ReturnTo(m_return, rule ? rule->cancelFocusId : int(ControlId::Cancel));
    hide();
}
