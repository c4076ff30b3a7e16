#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QImage>
#include <string>

#include "ui/keystyle.h"

// The one key widget: soft keys, title keys, page keys and hard-key pictures.
// Its drawing style (1..29) decides its whole look (keyskins.h); pages set
// the style once and then change texts, check marks and two-state states,
// and the key repaints only when what it shows really changes.
//
// A click (mouse, Enter through the panel, a second press of a double click)
// first flips the state of a two-state key (style 13), then runs the page's
// handler, which reads the new state with GetState.
class CSkinBtn : public QAbstractButton
{
    Q_OBJECT

  public:
    explicit CSkinBtn(QWidget* parent = nullptr);
    ~CSkinBtn() override;

    void SetStyle(int style);
    void SetStyle(KeyStyle style) { SetStyle(static_cast<int>(style)); }
    int GetStyle() const { return m_style; }
    // The caption; an equal text does nothing.
    void SetCaption(const std::string& caption);
    std::string GetCaption() const { return m_caption; }
    // The value line in the value box; an equal text does nothing.
    void SetValueText(const std::string& text);
    std::string GetValueText() const { return m_valueText; }
    // The two texts of a two-state key, state 0 first ("OFF", "ON").
    void SetStateTexts(const std::string& off, const std::string& on);
    const std::string& GetStateText(int state) const { return m_stateText[state ? 1 : 0]; }
    int GetState() const { return m_twoState; }
    void ToggleState();
    void SetCheck(int check);
    int GetCheck() const { return m_check; }
    void SetTextColor(QColor colour) { m_textColour = colour; }
    // The key's own pictures (styles 12 and 28).
    void SetImages(const QImage& normal, const QImage& pressed);

    // The control number the page's handler is bound to.
    void SetControlId(int id) { m_controlId = id; }
    int GetControlId() const { return m_controlId; }

    // What a click does to the key itself before the page's handler runs.
    void OnReflectedClick();

    // Drawing state as the last paint saw it (0 normal, 1 hover, 2 pressed,
    // 3 disabled) and the focus flag.
    // Times the key asked to be repainted (what tests count).
    int RepaintRequests() const { return m_repaintRequests; }

    // Draws the key as it is now into an image of its size.
    QImage Render();

    QSize sizeHint() const override { return QSize(150, 56); }

    // Hiding a key takes it out of its page until it is shown again; the
    // panel's paging hides and shows keys through ShowOnPage instead, which
    // leaves that choice alone.
    void setVisible(bool visible) override;
    void ShowOnPage(bool shown);
    bool IsWithdrawn() const { return m_withdrawn; }

  protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void changeEvent(QEvent* event) override;

  private:
    void Invalidate();
    void UpdateDrawState();
    void Draw(QPainter& painter);
    // The text keeps clear of what the key draws beside it: left of
    // clearLeft and from clearRight on (outside the rectangle when nothing).
    void DrawKeyText(QPainter& painter, const std::string& text, QRect rect, QColor colour, int clearLeft,
                     int clearRight);

    QImage m_ownNormal;
    QImage m_ownPressed;
    int m_style = 1;
    int m_twoState = 0;
    std::string m_stateText[2] = {"OFF", "ON"};
    int m_check = 0;
    bool m_focus = false;
    int m_drawState = 0;
    QColor m_textColour = QColor(0, 0, 0);
    bool m_hover = false;
    bool m_enabledFlag = true;
    std::string m_valueText;
    std::string m_caption;
    int m_controlId = 0;
    int m_repaintRequests = 0;
    bool m_withdrawn = false;
    bool m_paging = false;
};
