#pragma once

#include <QDialog>
#include <array>

class CChannel;
class QLabel;
class QLineEdit;
class QPushButton;

// "Specify delay for ADAPTER between two port": per port pair of a three- or
// four-port calibration, the delay in ns of an adapter in the thru
// connection. OK stores the delays of the rows shown in the channel (in s);
// Cancel leaves every delay as it was when the dialog opened. The three- and
// four-port Done then takes a pair with
// a delay as the kit's thru followed by an ideal matched line of that delay.
class CDlgCalibration_Calibrate_FullMorePortCal_ThruTime : public QDialog
{
    Q_OBJECT

  public:
    static constexpr int kRows = 6; // 1-2, 1-3, 1-4, 2-3, 2-4, 3-4: the pair selections

    // `enabled`: the rows shown (pair selection 0..5); the edits open with
    // the channel's delays.
    CDlgCalibration_Calibrate_FullMorePortCal_ThruTime(CChannel& channel,
                                                      const std::array<bool, kRows>& enabled,
                                                      QWidget* parent = nullptr);

    QLineEdit* Edit(int row) const { return m_edits[size_t(row)]; }
    QLabel* Label(int row) const { return m_labels[size_t(row)]; }
    QPushButton* OkButton() const { return m_ok; }
    QPushButton* CancelButton() const { return m_cancel; }
    // The largest delay an edit takes, in ns either way.
    static constexpr double kMaxDelayNs = 1000;

  private:
    void OnOk();

    CChannel& m_channel;
    std::array<bool, kRows> m_enabled;
    std::array<QLabel*, kRows> m_labels{};
    std::array<QLineEdit*, kRows> m_edits{};
    std::array<QLabel*, kRows> m_units{};
    QPushButton* m_ok = nullptr;
    QPushButton* m_cancel = nullptr;
};
