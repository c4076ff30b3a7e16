#pragma once

#include <string>
#include <utility>
#include <vector>

#include "ui/basedlg.h"
#include "ui/paneltemplates.h"
#include "ui/returnrules.h"

// The port pair at an index of the program's port-pair list: (2,1), (1,2),
// (3,1), (1,3), ... (4,3), (3,4); (0,0) outside 0..11.
std::pair<int, int> PortPairAt(int index);

// A soft-key panel asking for one port, port pair or port set. Its title
// key carries the question and the current answer; an answer key stores the
// entry through the return panel's rule and goes back to the return panel.
class CPortQuestionPanel : public CBaseDlg
{
    Q_OBJECT

  public:
    ~CPortQuestionPanel() override;

    int TemplateId() const { return m_templateId; }
    CSkinBtn& TitleKey() { return m_title; }
    int AnswerKeyCount() const { return int(m_answers.size()); }
    CSkinBtn& AnswerKey(int i) { return *m_answers[size_t(i)]; }
    void SetReturnPanel(CBaseDlg* panel) { m_return = panel; }
    CBaseDlg* GetReturnPanel() const { return m_return; }
    int GetSelectedEntry() const { return m_selected; }

    // PageMessage::Preselect: marks the entry the opener holds.
    virtual void OnPreselect(int entry);
    // The same, posted (it arrives once the panel is being shown).
    void PostPreselect(int entry);
    // Marks an entry and shows it as the title's value, storing nothing.
    virtual void SelectEntry(int entry) = 0;
    // An answer: stored, marked, and back to the return panel.
    void ApplyEntry(int entry);
    // The answer keys of ports 3 and 4 follow the instrument's port count.
    void RelistInstrumentKeys() override;
    // Back to the return panel with the focus on the key that opened this one.
    void ClosePanel();

  protected:
    struct AnswerDef
    {
        int id;
        const char* caption;
        int entry; // what the key answers; -1 for a separator
    };
    CPortQuestionPanel(PanelTemplate templateId, const char* title, std::vector<AnswerDef> answers,
                       int keepOnTwoPorts, QWidget* parent);
    virtual const PortReturnRule* FindRule() const = 0;
    // Keys 0..n-1 carry the check mark exactly when their index is i (no
    // change when key i has it already).
    void MarkEntry(int i, int n);
    void FocusAnswer(int i);

  private:
    // Whether answer key i is listed with the instrument attached now.
    bool Listed(int i) const;

    int m_templateId;
    // Answers kept on a 2-port instrument (the first ones); -1: all of them.
    int m_keepOnTwoPorts;
    CSkinBtn m_title;
    std::vector<CSkinBtn*> m_answers;
    int m_selected = 0;
    CBaseDlg* m_return = nullptr;
};

// Port of a full one-port calibration or one-port export: 1..4.
class CDlgSourceOnePort : public CPortQuestionPanel
{
    Q_OBJECT

  public:
    explicit CDlgSourceOnePort(QWidget* parent = nullptr);
    static CReturnRules<PortReturnRule>& Rules();
    void OnPreselect(int entry) override;
    void SelectEntry(int entry) override;

  protected:
    const PortReturnRule* FindRule() const override { return Rules().Find(GetReturnPanel()); }
};

// Two-port pair index 0..5: 1-2, 1-3, 1-4, 2-3, 2-4, 3-4.
class CDlgSourceTwoPort : public CPortQuestionPanel
{
    Q_OBJECT

  public:
    explicit CDlgSourceTwoPort(QWidget* parent = nullptr);
    static CReturnRules<PortReturnRule>& Rules();
    void SelectEntry(int entry) override;

  protected:
    const PortReturnRule* FindRule() const override { return Rules().Find(GetReturnPanel()); }
};

// Three-port set index 0..3: 1-2-3, 1-2-4, 1-3-4, 2-3-4.
class CDlgSourceThreePort : public CPortQuestionPanel
{
    Q_OBJECT

  public:
    explicit CDlgSourceThreePort(QWidget* parent = nullptr);
    static CReturnRules<PortReturnRule>& Rules();
    void SelectEntry(int entry) override;

  protected:
    const PortReturnRule* FindRule() const override { return Rules().Find(GetReturnPanel()); }
};

// The two panels of ordered port pairs (index into the port-pair list).
class CPortPairPanel : public CPortQuestionPanel
{
    Q_OBJECT

  public:
    void SelectEntry(int entry) override;
    // The caption of the pair's key.
    virtual std::string PairText(int entry) const = 0;

  protected:
    CPortPairPanel(PanelTemplate templateId, const int ids[12], const char* const captions[12],
                   QWidget* parent);
};

// Response-thru pair: "1->2(S21)" ...
class CDlgSource_ThruSel : public CPortPairPanel
{
    Q_OBJECT

  public:
    explicit CDlgSource_ThruSel(QWidget* parent = nullptr);
    static CReturnRules<PortReturnRule>& Rules();
    std::string PairText(int entry) const override;

  protected:
    const PortReturnRule* FindRule() const override { return Rules().Find(GetReturnPanel()); }
};

// One-path two-port pair: "1->2(S21, S11)" ...
class CDlgSource_Enhanced : public CPortPairPanel
{
    Q_OBJECT

  public:
    explicit CDlgSource_Enhanced(QWidget* parent = nullptr);
    static CReturnRules<PortReturnRule>& Rules();
    std::string PairText(int entry) const override;

  protected:
    const PortReturnRule* FindRule() const override { return Rules().Find(GetReturnPanel()); }
};

// Port of the port-extension pages: 0..3 for ports 1..4, 4 for All.
class CDlgOnePortSel : public CPortQuestionPanel
{
    Q_OBJECT

  public:
    explicit CDlgOnePortSel(QWidget* parent = nullptr);
    static CReturnRules<PortReturnRule>& Rules();
    void SelectEntry(int entry) override;

  protected:
    const PortReturnRule* FindRule() const override { return Rules().Find(GetReturnPanel()); }
    void showEvent(QShowEvent* event) override;
};
