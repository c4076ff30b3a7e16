#pragma once

#include <QWidget>
#include <string>

// The small window shown while a calibration standard is measured: its
// text inside a double frame. While it is visible the main window takes
// no input.
class CDlgCalibration_Cal_Progress : public QWidget
{
    Q_OBJECT

  public:
    static constexpr int kWidth = 184;
    static constexpr int kHeight = 41;
    // The frame colour, COLORREF 0x007A7A.
    static constexpr unsigned kFrameRgb = 0x7A7A00;

    explicit CDlgCalibration_Cal_Progress(QWidget* parent = nullptr);
    void SetText(const std::string& text);
    const std::string& GetText() const { return m_text; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    std::string m_text = "Please waitting ...";
};
