#pragma once

#include <QWidget>
#include <memory>

class QCloseEvent;
class CRemoteControl;

// The main window. This form only carries the title and the confirmed exit;
// the channels, panels, events and worker threads join it as they are built.
class COrvixDlg : public QWidget
{
    Q_OBJECT

  public:
    explicit COrvixDlg(QWidget* parent = nullptr);
    ~COrvixDlg() override;

    // Creates and shows the window (modeless); true when it exists.
    bool Create();
    // Asks "Do you want to exit?"; Yes ends the program.
    bool ConfirmExit();

  protected:
    void closeEvent(QCloseEvent* event) override;

  private:
    void StopRemoteControl();

    bool m_exitConfirmed = false;
    std::unique_ptr<CRemoteControl> m_remoteControl; // TCP 5025 and VXI-11
};
