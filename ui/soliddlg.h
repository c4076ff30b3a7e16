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

// The axis of a limit or ripple table's stimulus cells: frequency, the power
// of a power sweep, or the time axis of a trace's transform.
enum class TableAxisUnit
{
    Hertz,
    Dbm,
    Seconds,
};

struct TableStimulusAxis
{
    double start = 0;
    double stop = 0;
    TableAxisUnit unit = TableAxisUnit::Hertz;
};

// A stimulus cell's text as the filled tables write it: "1.5GHz",
// "-12.5dBm", "2ns".
std::string TableStimulusText(double x, TableAxisUnit unit);

class CTableLimit : public CTableStrip
{
    Q_OBJECT

  public:
    explicit CTableLimit(QWidget* parent = nullptr);
    // A new last row: OFF across the axis, responses 0.
    void AppendDefaultRow(const TableStimulusAxis& axis);
};

class CTableRipple : public CTableStrip
{
    Q_OBJECT

  public:
    explicit CTableRipple(QWidget* parent = nullptr);
    // A new last row: OFF across the axis, limit 0.
    void AppendDefaultRow(const TableStimulusAxis& axis);
    // Rebuilds the rows from the active trace's ripple bands, their stimuli
    // in the unit given; the ripple page's Delete and Clear keys follow
    // whether there are any.
    void Refresh(TableAxisUnit axis);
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
