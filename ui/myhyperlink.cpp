/*
 * Paints a stimulus label and turns a left click on it into an action for its channel. A click
 * first activates an inactive channel and goes on to OpenEntry after a short delay; otherwise
 * OpenEntry runs at once. OpenEntry asks the channel for sweep type and port count, lets
 * LinkActionFor derive the action from the text, and passes it to the open callback. Each channel
 * callback may be empty and is tested before it is called.
 */
#include "ui/myhyperlink.h"

#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <algorithm>

#include "model/sweepmodes.h"
#include "ui/fontfaces.h"

QFont CMyHyperLink::PaintFont()
{
    // The channel lays its labels out with the same face and size.
    return FontForFace("Kelta Tahoma", 24, 400);
}

LinkAction LinkActionFor(const std::string& text, int portCount)
{
    const bool hz = text.size() > 1 && text.find("Hz", 1) != std::string::npos;
    auto has = [&](const char* word) { return text.find(word) != std::string::npos; };
    // The order of the tests matters: "Start -10 dBm" must give PowerStart before the "dBm" test
    // sees it, and "BW 1 kHz" must give IfBandwidth before the plain "Hz" test at the end.
    if (has("Start"))
        return hz ? LinkAction::StimulusStart : LinkAction::PowerStart;
    if (has("Stop"))
        return hz ? LinkAction::StimulusStop : LinkAction::PowerStop;
    if (has("Center"))
        return LinkAction::Center;
    if (has("Span"))
        return LinkAction::Span;
    if (has("BW"))
        return LinkAction::IfBandwidth;
    if (has("dBm"))
        return portCount > 1 ? LinkAction::Power : LinkAction::None;
    if (hz)
        return LinkAction::CwFreq;
    return LinkAction::Points;
}

CMyHyperLink::CMyHyperLink(QWidget* parent) : QLabel(parent)
{
    QFont font(QString::fromUtf8("\xE5\xAE\x8B\xE4\xBD\x93"));
    font.setPixelSize(18);
    font.setWeight(QFont::Medium);
    setFont(font);
    setAttribute(Qt::WA_TranslucentBackground);
    setCursor(Qt::PointingHandCursor);
}

void CMyHyperLink::SetLinkText(const std::string& text)
{
    // Sized by the face it is painted in, so that no part of the text is cut.
    const QFontMetrics metrics(PaintFont());
    resize(metrics.horizontalAdvance(QString::fromStdString(text)), std::max(16, metrics.height()));
    m_text = text;
    hide();
    setText(QString::fromStdString(text));
    show();
    update();
}

QColor CMyHyperLink::CurrentColor() const
{
    return m_visitedFlag ? m_visited : m_hover ? m_highlighted : m_normal;
}

void CMyHyperLink::SetColors(QColor normal, QColor highlighted, QColor visited)
{
    m_normal = normal;
    m_highlighted = highlighted;
    m_visited = visited;
}

void CMyHyperLink::paintEvent(QPaintEvent*)
{
    if (m_text.empty())
        return;
    QPainter p(this);
    p.setFont(PaintFont());
    // The label paints in the plain text colour; the link colours only answer
    // the parent's colour query.
    p.setPen(Qt::black);
    p.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, QString::fromStdString(m_text));
}

void CMyHyperLink::mouseReleaseEvent(QMouseEvent* event)
{
    QLabel::mouseReleaseEvent(event);
    // Dragging off the label before releasing the button cancels the click.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        OnClicked();
}

void CMyHyperLink::OnClicked()
{
    // Without an isActive callback the channel counts as active and the entry opens directly.
    if (m_channel.isActive && !m_channel.isActive())
    {
        if (m_channel.activate)
            m_channel.activate();
        // Give the newly active channel a moment to show itself first.
        QTimer::singleShot(120, this, &CMyHyperLink::OpenEntry);
        // The timer calls OpenEntry later, so falling through would open the entry twice. With the
        // label as its context, the timer call is dropped if the label is destroyed first.
        return;
    }
    OpenEntry();
}

void CMyHyperLink::OpenEntry()
{
    // The channel is asked here and not at the click, so after a delayed start the answer is that
    // of the moment of opening.
    const SweepType sweep =
        m_channel.sweepType ? ToSweepType(m_channel.sweepType()) : SweepType::LinearFrequency;
    if (sweep == SweepType::Segment || sweep == SweepType::PowerSweep)
        return;
    const int ports = m_channel.portCount ? m_channel.portCount() : 2;
    const LinkAction action = LinkActionFor(m_text, ports);
    if (action != LinkAction::None && m_channel.open)
        m_channel.open(action);
}
