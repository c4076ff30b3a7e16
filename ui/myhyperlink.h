#pragma once

#include <QColor>
#include <QLabel>
#include <functional>
#include <string>

// What a click on a stimulus label opens, by the label's text.
enum class LinkAction
{
    None,
    StimulusStart, // "Start" with "Hz"
    PowerStart,    // "Start" without "Hz": the power sweep range
    StimulusStop,
    PowerStop,
    Center,
    Span,
    IfBandwidth, // "BW"
    Power,       // "dBm", on an instrument with more than one port
    CwFreq,      // any other text with "Hz"
    Points,      // anything else
};
// "Hz" counts only after the first character.
LinkAction LinkActionFor(const std::string& text, int portCount);

// A stimulus value on a channel's status line; a click makes the channel
// active and hands the label's action to the channel, whose owner opens the
// entry for that value where its page is built.
class CMyHyperLink : public QLabel
{
    Q_OBJECT

  public:
    explicit CMyHyperLink(QWidget* parent = nullptr);

    void SetLinkText(const std::string& text);
    std::string GetLinkText() const { return m_text; }
    void SetColors(QColor normal, QColor highlighted, QColor visited);
    // The colour the label reports: visited, else hovered, else normal.
    QColor CurrentColor() const;

    // Set by the channel.
    struct Channel
    {
        std::function<bool()> isActive;
        std::function<void()> activate; // bar and channel become the active ones
        std::function<int()> sweepType; // a SweepType's code; segment, power: no entry opens
        std::function<int()> portCount;
        std::function<void(LinkAction)> open;
    };
    void SetChannel(Channel channel) { m_channel = std::move(channel); }
    // A click on the label.
    void OnClicked();

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

  private:
    static QFont PaintFont();
    void OpenEntry();

    std::string m_text;
    QColor m_normal = QColor(0, 0, 0xFF);
    QColor m_highlighted = QColor(0xFF, 0, 0);
    QColor m_visited = QColor(0x05, 0x22, 0x8F);
    bool m_hover = false;
    bool m_visitedFlag = false;
    Channel m_channel;
};
