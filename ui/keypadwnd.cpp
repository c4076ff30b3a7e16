/*
 * Sets up the keypad's floating tool window: CreateKeyPad gives it its parent, place and pictures,
 * and each showing raises it with no key marked as pressed.
 */
#include "ui/keypadwnd.h"

#include "core/utils.h"
#include "ui/imageresource.h"

CKeyPadWnd::CKeyPadWnd() : QWidget(nullptr)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    (void)m_unused1;
    (void)m_unused2;
}

CKeyPadWnd::~CKeyPadWnd() = default;

bool CKeyPadWnd::CreateKeyPad(int, const QRect& rect, QWidget* parent, int)
{
    // Passing window flags keeps it a separate window despite the parent; setParent also leaves it
    // hidden until shown.
    setParent(parent, Qt::Tool | Qt::WindowStaysOnTopHint);
    setGeometry(rect);
    const unsigned ids[4] = {262, 264, 263, 295};
    for (size_t i = 0; i < m_images.size(); ++i)
        LoadImageResource(&m_images[i], ids[i], "PNG");
    return true;
}

void CKeyPadWnd::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    raise();
    activateWindow();
    m_pressedKey = -1;
    update();
}

void CKeyPadWnd::mouseReleaseEvent(QMouseEvent* event)
{
    m_pressedFlag = 0;
    // An index of -1 means no key, so the range test must precede the array access.
    if (m_pressedKey >= 0 && m_pressedKey < int(m_keys.size()))
        update(m_keys[size_t(m_pressedKey)]);
    QWidget::mouseReleaseEvent(event);
}

void CKeyPadWnd::paintEvent(QPaintEvent*) {}
