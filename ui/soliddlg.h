#pragma once

#include <QWidget>
#include <functional>

#include "ui/controlids.h"
#include "ui/editlistctrl.h"
#include "ui/paneltemplates.h"

// A table strip docked under the channel windows, above the status bar and
// left of the soft-key column, 150 pixels high.
class CSolidDlg : public QWidget
{
    Q_OBJECT

  public:
    CSolidDlg(PanelTemplate templateId, QWidget* parent);
    ~CSolidDlg() override;

    int TemplateId() const { return m_templateId; }
    // The strip's place in a parent client area of that size.
    static QRect DockRect(QSize parentClient);
    // Moves the strip to its place in the parent.
    void Dock();

  private:
    int m_templateId;
};

// The limit, ripple and segment strips: one editable table each, bright
// while it is the editing target and flat grey otherwise. Every key-down
// that reaches a strip goes to its table and stops there.
class CTableStrip : public CSolidDlg
{
    Q_OBJECT

  public:
    CTableStrip(PanelTemplate templateId, ControlId listId, int tableKind,
                const std::vector<std::string>& comboItems, QWidget* parent);
    ~CTableStrip() override;

    CEditListCtrl& List() { return m_list; }
    // 1 makes the strip the editing target and gives its table the focus;
    // 0 dims it and leaves the focus where it is.
    void SetActive(int active);
    int IsActive() const { return m_active; }
    void DeleteAllRows();

  protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    void LayoutList();

    CEditListCtrl m_list;
    int m_active = 0;
};

class CTableLimit : public CTableStrip
{
    Q_OBJECT

  public:
    explicit CTableLimit(QWidget* parent = nullptr);
    // A new last row: OFF across the active channel's stimulus, responses 0.
    void AppendDefaultRow();
};

class CTableRipple : public CTableStrip
{
    Q_OBJECT

  public:
    explicit CTableRipple(QWidget* parent = nullptr);
    void AppendDefaultRow();
    // Rebuilds the rows from the active trace's ripple bands; the ripple
    // page's Delete and Clear keys follow whether there are any.
    void Refresh();
    // The ripple page's switch of its editing keys.
    void SetEditKeysSwitch(std::function<void(bool)> enable) { m_enableEditKeys = std::move(enable); }

  private:
    std::function<void(bool)> m_enableEditKeys;
};

class CTableSeg : public CTableStrip
{
    Q_OBJECT

  public:
    explicit CTableSeg(QWidget* parent = nullptr);
};
