#pragma once

#include <QWidget>
#include <array>

#include "ui/skinbtn.h"

// The strip of front-panel hard-key pictures at the left edge of the main
// window, kept at width 0 (collapsed) or 10 (expanded). It can be dragged up
// and down; its keys do nothing.
class CDlgKeyBoard : public QWidget
{
    Q_OBJECT

  public:
    static constexpr int kHardKeyCount = 35;

    explicit CDlgKeyBoard(QWidget* parent = nullptr);

    void OnExpand();
    void OnCollapse();

    CSkinBtn& HardKey(int i) { return m_keys[size_t(i)]; }
    CSkinBtn& CollapseKey() { return m_collapse; }
    CSkinBtn& ExpandKey() { return m_expand; }
    int TopPosition() const { return m_top; }

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

  private:
    std::array<CSkinBtn, kHardKeyCount> m_keys;
    CSkinBtn m_collapse;
    CSkinBtn m_expand;
    int m_dragging = 0;
    QPoint m_pressPoint;
    int m_topAtPress = 0;
    int m_top = -1;
};
