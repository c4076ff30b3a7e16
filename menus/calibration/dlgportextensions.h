#pragma once

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "ops/portextension.h"
#include "ui/keytablepage.h"

// The Port Extensions menu: the active channel's port-extension switch and
// the delay of each port.
class CDlgCalibration_PortExtensions : public CKeyTablePage
{
    Q_OBJECT

  public:
    explicit CDlgCalibration_PortExtensions(QWidget* parent = nullptr);

    // Value kinds 52, 53, 100, 101: port 0..3, seconds (-10..10).
    static void SetPortExtDelay(int port, double seconds);
    // "1.5ns".
    static std::string DelayText(double seconds);

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    void OpenDelayEntry(int port);
};

// The Loss menu: the two loss points of one port of the active channel.
class CDlgCalibration_PortExtensions_Loss : public CKeyTablePage
{
    Q_OBJECT

  public:
    explicit CDlgCalibration_PortExtensions_Loss(QWidget* parent = nullptr);
    ~CDlgCalibration_PortExtensions_Loss() override;

    int GetPort() const { return m_port; }
    // 0..3; the one-port panel's answer.
    void SetPort(int port);

    // Value kinds 54 and 55 (dB), 56 and 57 (Hz, 1 MHz..8.5 GHz), 58 (dB):
    // which 1 the first point, any other the second, of the page's port.
    static void SetLoss(int which, double db);
    static void SetFreq(int which, double hz);
    static void SetLossAtDc(double db);
    // "500mdB".
    static std::string LossText(double db);

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    void OnSelectPort();
    void OpenEntry(int row, StringId title, ValueKind kind, double minimum, double maximum, double smallStep,
                   double largeStep, double value);

    int m_port = 0;
};

// The Auto Port Extension menu: measures the selected ports with an open
// connected; the measurement thread computes their delays and losses.
class CDlgCalibration_PortExtensions_Auto : public CKeyTablePage
{
    Q_OBJECT

  public:
    explicit CDlgCalibration_PortExtensions_Auto(QWidget* parent = nullptr);
    ~CDlgCalibration_PortExtensions_Auto() override;

    // "1,2", or "None" with no port selected.
    static std::string SelectedPortsText();
    // Measure Open: false when refused (no port selected, no channel, a run
    // or a standard of the channel in progress).
    bool StartMeasureOpen();
    bool IsMeasuring() const { return m_measuring.load(); }
    void JoinWorker();

  private:
    ops::PortExtAutoParam m_param;
    std::thread m_worker;
    std::atomic<bool> m_measuring{false};
};
