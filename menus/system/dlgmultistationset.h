#pragma once

#include <QDialog>
#include <array>

class QCheckBox;
class QPushButton;

// The multi-station setting: channels 1 to 4 each belong to one of two test
// stations (jigs). Ticking a channel at one station clears it at the other,
// and clearing it ticks the other. The assignment lives here for the run.
class CDlgMultiStationSet : public QDialog
{
    Q_OBJECT

  public:
    static constexpr int kStations = 2;
    static constexpr int kChannels = 4;

    explicit CDlgMultiStationSet(QWidget* parent = nullptr);
    ~CDlgMultiStationSet() override;

    // Station 0 or 1, channel 0..3.
    QCheckBox* Box(int station, int channel) const;
    bool IsAssigned(int station, int channel) const;
    // After a click on a box: the other station's box takes the opposite state.
    void OnChannelBox(int station, int channel);
    // Clears all eight boxes.
    void OnReset();
    QPushButton* ResetButton() const { return m_reset; }
    QPushButton* OkButton() const { return m_ok; }

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    std::array<std::array<QCheckBox*, kChannels>, kStations> m_boxes{};
    QPushButton* m_reset = nullptr;
    QPushButton* m_ok = nullptr;
};
