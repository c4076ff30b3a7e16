#pragma once

#include "ui/keytablepage.h"

// The search range pages: the active trace's range (on, limits, lines,
// coupling), the channel's 16 stored ranges and the range the active
// marker searches in. The settings live in the trace and the channel.
class CDlgMarkerSearch_Range : public CKeyTablePage
{
    Q_OBJECT

  public:
    explicit CDlgMarkerSearch_Range(QWidget* parent = nullptr);

    // Value kinds 38 and 40, on the active trace.
    static void SetSearchStart(double value);
    static void SetSearchStop(double value);
    // Channel and trace 0-based, -1 the active ones.
    static void SetCouple(int channel, int trace, int on);
    // Refreshes the range pages that are shown (remote commands, stimulus changes).
    static void UpdateKeys();
    void OnRange();
    void OnLines();
    void RefreshKeys() override;

  private:
    void OpenLimitEntry(bool start);
};

class CDlgMarkerSearch_Range_Mult : public CKeyTablePage
{
    Q_OBJECT

  public:
    explicit CDlgMarkerSearch_Range_Mult(QWidget* parent = nullptr);

    static void SetMultipleRange(int channel, int trace, int on);
    // Value kinds 39 and 41: the active marker's stored range.
    static void SetRangeStart(double value);
    static void SetRangeStop(double value);

  private:
    void OpenLimitEntry(bool start);
};

class CDlgMarkerSearch_Range_Mult_Target : public CKeyTablePage
{
    Q_OBJECT

  public:
    explicit CDlgMarkerSearch_Range_Mult_Target(QWidget* parent = nullptr);

    // Key r (0 to 15): the active marker searches in stored range r.
    void SelectTargetRange(int r);
    // Slot 0-based (15 the reference marker), range 0 to 15.
    static void SetMarkerTargetRange(int channel, int trace, int slot, int range);
};
