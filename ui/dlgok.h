#pragma once

#include "ui/basedlg.h"
#include "ui/returnrules.h"

// What OK and Cancel do for one kind of page that asks for confirmation.
struct ConfirmReturnRule
{
    enum Kind
    {
        // OK runs onOk, which shows the page itself (clearing a limit or
        // ripple table, the instrument preset).
        Action,
        // A calibration page: OK clears the page's key marks, runs onOk (the
        // page's measured-standard flags; may be empty), shows the page with
        // the focus on its "Cancel" key and disables its "Done" key.
        CalibrationPage,
    };
    PanelMatch matches;
    Kind kind = CalibrationPage;
    std::function<void(CBaseDlg& page)> onOk;
    // The key that asked for confirmation, focused again by Cancel.
    int cancelFocusId = int(ControlId::Cancel);
};

// The OK/Cancel panel that guards destructive keys.
class CDlgOK : public CBaseDlg
{
    Q_OBJECT

  public:
    explicit CDlgOK(QWidget* parent = nullptr);
    ~CDlgOK() override;

    static CReturnRules<ConfirmReturnRule>& Rules();

    void SetReturnPanel(CBaseDlg* panel) { m_return = panel; }
    CBaseDlg* GetReturnPanel() const { return m_return; }
    CSkinBtn& TitleKey() { return m_title; }
    CSkinBtn& OkKey() { return m_ok; }
    CSkinBtn& CancelKey() { return m_cancel; }

    // Captions "OK" and "Cancel" from the string table.
    void RefreshKeys() override;
    void OnOk();
    void OnCancel();
    void OnTitle();

  private:
    void ReturnTo(CBaseDlg* page, int focusId);

    CSkinBtn m_title;
    CSkinBtn m_ok;
    CSkinBtn m_cancel;
    CBaseDlg* m_return = nullptr;
};
