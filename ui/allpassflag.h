#pragma once

#include <QWidget>

// The large red "FAIL" flag over the traces while the overall pass/fail
// display is on and a test has failed. The main window creates it hidden.
class CDlg_AllPassFlag : public QWidget
{
    Q_OBJECT

  public:
    explicit CDlg_AllPassFlag(QWidget* parent = nullptr);

  protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
};
