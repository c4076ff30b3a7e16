#pragma once

#include <QImage>
#include <QRect>
#include <QWidget>
#include <array>
#include <string>

// The free-floating keypad, companion of the text-entry panel. The main
// window creates it hidden at start-up; every request in the program hides
// it, so it draws nothing and takes no keys of its own.
class CKeyPadWnd : public QWidget
{
    Q_OBJECT

  public:
    CKeyPadWnd();
    ~CKeyPadWnd() override;

    // Creates the window over rect (parent's coordinates are not used: it is
    // a top-level tool window of parent); the id is not passed on. False
    // after reporting a failure.
    bool CreateKeyPad(int style, const QRect& rect, QWidget* parent, int id);
    int GetPressedKey() const { return m_pressedKey; }

  protected:
    void showEvent(QShowEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

  private:
    int m_unused1 = 0;
    std::array<QRect, 51> m_keys{};
    std::array<QRect, 2> m_fillers{};
    int m_pressedKey = -1;
    int m_pressedFlag = 0;
    int m_unused2 = 0;
    std::array<QImage, 4> m_images;
};
