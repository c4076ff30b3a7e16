#pragma once

// The electronic-calibration pages: the ECal page under the Calibration
// menu (one-, two- and three-port pages, the four-port calibration at
// once) and the port pages that start a calibration of the chosen ports.
// Keys are enabled while a module is ready with enough ports and no
// calibration runs.

#include "ui/keytablepage.h"

class CDlgCalibration_ECal : public CKeyTablePage
{
    Q_OBJECT

  public:
    explicit CDlgCalibration_ECal(QWidget* parent = nullptr);

  protected:
    void hideEvent(QHideEvent* event) override;
};

class CDlgCalibration_ECal_1Port : public CKeyTablePage
{
    Q_OBJECT

  public:
    explicit CDlgCalibration_ECal_1Port(QWidget* parent = nullptr);
};

class CDlgCalibration_ECal_2Port : public CKeyTablePage
{
    Q_OBJECT

  public:
    explicit CDlgCalibration_ECal_2Port(QWidget* parent = nullptr);
};

class CDlgCalibration_ECal_3Port : public CKeyTablePage
{
    Q_OBJECT

  public:
    explicit CDlgCalibration_ECal_3Port(QWidget* parent = nullptr);
};

// The keys of the four pages follow the module and the process, and the
// Calibration page the correction a process left (any thread).
void RefreshEcalPages();

// Starts a calibration of the active channel as the keys do: kind 1-4,
// the ports as decimal digits. Nothing happens while one runs.
void StartEcalFromKeys(int kind, int selection);
