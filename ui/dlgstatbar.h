#pragma once

#include <QFont>
#include <QWidget>
#include <mutex>
#include <string>

#include "ui/statuspane.h"

class QTimer;

// Pane ids of the bottom bar.
namespace statpane
{
constexpr int Clock = 0;
constexpr int CalInProgress = 1;
constexpr int SystemCorrectionOff = 2;
constexpr int ExtRef = 3;
constexpr int Meas = 4;
constexpr int Ready = 5;
constexpr int RfOff = 6;
constexpr int UpdateOff = 7;
constexpr int Recalling = 8;
constexpr int Ecal = 9;
constexpr int Remote = 10;  // remote mode, and the key that gives the panel back
constexpr int KeyLock = 11; // a local input lock, and where it is switched off
} // namespace statpane

// The status bar along the bottom edge of the main window: a clock and the
// instrument's states in ten keyed panes. Its setters may be called from any
// thread (the measurement and calibration threads report here): the pane
// texts are kept under a lock and the layout and repaint always run on the
// bar's own thread.
class CDlgStatBar : public QWidget
{
    Q_OBJECT

  public:
    explicit CDlgStatBar(QWidget* parent = nullptr);
    ~CDlgStatBar() override;

    void AddPane(int id, int x, int y, int width, int height, const std::string& text, int shown);
    void SetPaneState(int id, int shown);
    void SetPaneText(int id, const std::string& text);
    void SetPaneTextColor(int id, QColor colour);
    void SetPaneBkColor(int id, QColor colour);
    std::string GetPaneText(int id) const;
    int LayoutPanes();

    // A copy of the panes (tests, and the painting).
    StatusPaneMap Panes() const;
    int Repaints() const { return m_repaints; }
    // Sets pane 0 from the local time.
    void UpdateClock();

  protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    void Relayout();
    int TextWidth(const std::string& text) const;

    QFont m_font;
    QFont m_measureFont;
    mutable std::mutex m_lock;
    StatusPaneMap m_panes;
    QTimer* m_clock = nullptr;
    int m_repaints = 0;
};
