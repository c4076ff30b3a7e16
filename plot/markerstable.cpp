/*
 * Lists the markers of the given channels as coloured text rows and shows them in a scrollable
 * widget. A paint pulls everything afresh: paintEvent calls ReadRows, which asks the channel-list
 * callback, builds the rows through MarkerTableRows under the data locks, and fits the scroll
 * range before the rows are drawn from m_first. The rows own their strings, so drawing needs no
 * lock. Scrolling goes through the scroll bar, whose valueChanged signal updates m_first and
 * requests the next paint.
 */
#include "plot/markerstable.h"

#include <QPainter>
#include <QScrollBar>
#include <QWheelEvent>
#include <algorithm>
#include <cstdio>
#include <mutex>

#include "core/globals.h"
#include "core/numbertext.h"
#include "core/siformat.h"
#include "core/utils.h"
#include "model/channel.h"
#include "plot/markerreadout.h"
#include "plot/readouttexts.h"
#include "ui/softkeyhost.h"

namespace
{
// The table constructed last, which the static functions reach; null when there is none.
CDlgMarkersTable* g_table = nullptr;

// The first row 2 px inside the frame.
constexpr int kFirstRowTop = 4;

QColor ToQColor(COLORREF c)
{
    return QColor(GetRValue(c), GetGValue(c), GetBValue(c));
}

// Channel and trace count from 0 here and from 1 in the text: channel 0, trace 1, "S21" and "3"
// give "Ch1 Tr2 S21 3 ".
std::string Label(int channel, int trace, const std::string& parameter, const std::string& what)
{
    char text[96];
    std::snprintf(text, sizeof text, "Ch%d Tr%d %s %s ", channel + 1, trace + 1, parameter.c_str(),
                  what.c_str());
    return text;
}

std::string StimulusText(const CChannel& c, const CTrace& t, double x, bool clampToTime)
{
    if (c.SweepTypeSetting() == SweepType::PowerSweep)
    {
        char text[64];
        std::snprintf(text, sizeof text, "%f", x);
        std::string s = text;
        TrimNumberText(s);
        return s + "dBm";
    }
    if (t.IsTimeDomainOn())
    {
        // The time range may run backwards, and std::clamp needs its lower bound first, so the
        // ends are sorted.
        const double lo = std::min(t.GetTimeDomainStart(), t.GetTimeDomainStop());
        const double hi = std::max(t.GetTimeDomainStart(), t.GetTimeDomainStop());
        const double at = clampToTime ? std::clamp(x, lo, hi) : x;
        // In the unit of the time axis, as the graph's readout shows it.
        if (t.TimeDomainUnitSetting() == TimeAxisUnit::Metres)
            return DistanceText(at, t.GetVelocityFactor());
        return FormatSeconds(at);
    }
    return FormatStimulusText(x);
}

MarkerTableRow Row(const CChannel& c, int channel, int trace, const CTrace& t, const std::string& what,
                   const MarkerPoint& m, const MarkerPoint& reference, bool numbered)
{
    MarkerTableRow row;
    row.label = Label(channel, trace, t.GetParameterName(), what);
    row.color = t.GetColor();
    const bool relative = numbered && t.IsReferenceMarkerOn();
    double x = m.stimulus;
    // Frequencies alone turn into a difference: 1.5 GHz against a reference at 1 GHz reads 0.5
    // GHz. Times and powers stay absolute, although the values below are still taken relative to
    // the reference.
    if (relative && !t.IsTimeDomainOn() && c.SweepTypeSetting() != SweepType::PowerSweep)
        x -= reference.stimulus;
    row.stimulus = StimulusText(c, t, x, numbered);
    // Subtracts without asking whether the reference marker is on, so the caller must pass a zero
    // record while it is off.
    const double values[2] = {m.value1 - (numbered ? reference.value1 : 0),
                              m.value2 - (numbered ? reference.value2 : 0)};
    ReadoutValueTexts texts;
    // Takes the marker's absolute stimulus, not the difference in `x`.
    FormatReadoutValueTexts(FormatMeasParamCode(t.GetParameterName()),
                            CUtils::GetFormatIndex(t.GetFormatName()), m.stimulus, values, texts);
    row.values[0] = texts.value1;
    row.values[1] = texts.value2;
    row.values[2] = texts.component;
    return row;
}
} // namespace

std::vector<MarkerTableRow> MarkerTableRows(const std::vector<const CChannel*>& channels)
{
    std::vector<MarkerTableRow> rows;
    for (size_t ci = 0; ci < channels.size(); ++ci)
    {
        const CChannel* c = channels[ci];
        // A null channel is skipped but still uses up its index, so the channels after it keep
        // their numbers.
        if (!c)
            continue;
        // The measurement thread writes the readouts and tracked positions
        // under the channel's data lock (and the readouts under
        // TraceDataCritSect too): read them as the graphs paint them.
        std::lock_guard data(c->GetDataCritSect());
        // Taken after the channel's data lock; code that needs both must keep this order to avoid
        // a deadlock. Both are released after each channel, so a long list does not hold them
        // throughout.
        std::lock_guard lock(TraceDataCritSect);
        for (int ti = 0; ti < c->GetTraceCount(); ++ti)
        {
            const CTrace* t = c->GetTrace(ti);
            if (!t)
                continue;
            const CTraceMarker& m = t->Markers();
            // The reference record reads zero while the reference marker is off.
            const MarkerPoint reference = t->IsReferenceMarkerOn() ? m.ReferenceMarker() : MarkerPoint();
            // The trace's marker count may differ from the length of the stored list; the smaller
            // one keeps the index inside it.
            const int n = std::min<int>(t->GetMarkerCount(), int(m.Markers().size()));
            for (int j = 0; j < n; ++j)
                rows.push_back(
                    Row(*c, int(ci), ti, *t, std::to_string(j + 1), m.Markers()[size_t(j)], reference, true));
            // The label ends in a Greek capital delta, written as UTF-8 bytes for
            // QString::fromStdString. With `numbered` false the row shows absolute readings, which
            // the numbered rows are measured against.
            if (t->IsReferenceMarkerOn())
                rows.push_back(Row(*c, int(ci), ti, *t, "\xCE\x94", reference, reference, false));
        }
    }
    return rows;
}

CDlgMarkersTable::CDlgMarkersTable(QWidget* parent) : QWidget(parent)
{
    g_table = this;
    // Qt no longer clears the background, so paintEvent has to fill the whole widget.
    setAttribute(Qt::WA_OpaquePaintEvent);
    m_bar = new QScrollBar(Qt::Vertical, this);
    // A provisional range; the first ReadRows replaces it with the real row count.
    m_bar->setRange(0, 256);
    m_bar->setPageStep(kPage);
    connect(m_bar, &QScrollBar::valueChanged, this,
            [this](int v)
            {
                m_first = v;
                update();
            });
}

CDlgMarkersTable::~CDlgMarkersTable()
{
    // A newer table may have taken over the pointer, and destroying an older one must not clear
    // it.
    if (g_table == this)
        g_table = nullptr;
}

CDlgMarkersTable* CDlgMarkersTable::Instance()
{
    return g_table;
}

void CDlgMarkersTable::RefreshShown()
{
    if (g_table && g_MarkerTableShown && g_table->isVisible())
        g_table->update();
}

int CDlgMarkersTable::VisibleRows() const
{
    // Rows need 12 px above the frame's bottom.
    const int top = kFirstRowTop, bottom = height() - 2;
    // Matches the stop test in paintEvent. At a height of 43 the bottom is 41 and (41 - 4 - 12) /
    // 13 + 1 = 2 rows fit; a third would end at 42.
    return bottom - top >= 12 ? (bottom - top - 12) / kRowHeight + 1 : 0;
}

void CDlgMarkersTable::ScrollRows(int delta)
{
    // The furthest first row leaves one page in view: 10 rows give 10 - 3 = 7, and fewer than
    // three give 0.
    const int last = std::max(0, m_bar->maximum() - m_bar->minimum() - kPage);
    m_bar->setValue(std::clamp(m_first + delta, 0, last));
}

std::vector<MarkerTableRow> CDlgMarkersTable::ReadRows()
{
    std::vector<MarkerTableRow> rows;
    if (m_channels)
        rows = MarkerTableRows(m_channels());
    // Must be set before UpdateScrollRange, which reads it. Without a channel list the table
    // counts as empty.
    m_total = int(rows.size());
    UpdateScrollRange();
    return rows;
}

void CDlgMarkersTable::UpdateScrollRange()
{
    m_bar->setRange(0, m_total);
    // Fewer rows than before (a trace or markers gone): the first shown row
    // goes no further than scrolling down would take it, so that the rows
    // left are in view.
    const int last = std::max(0, m_total - kPage);
    // The bar itself runs to m_total, so dragging can also pass `last`; this brings it back.
    // setValue emits valueChanged at once, so m_first is already corrected when paintEvent goes on
    // to draw. The repaint this requests finds nothing more to correct, so it does not repeat
    // endlessly.
    if (m_first > last)
        m_bar->setValue(last);
    if (m_total == 0)
        m_first = 0;
}

void CDlgMarkersTable::resizeEvent(QResizeEvent*)
{
    const int w = m_bar->sizeHint().width();
    m_bar->setGeometry(width() - 2 - w, 3, w, std::max(0, height() - 6));
}

void CDlgMarkersTable::wheelEvent(QWheelEvent* event)
{
    const int delta = event->angleDelta().y();
    // Qt reports a usual wheel notch as 120, negative when turned towards the user, which moves on
    // to later rows.
    if (delta == -120)
        ScrollRows(kPage);
    else if (delta == 120)
        ScrollRows(-kPage);
    event->accept();
}

void CDlgMarkersTable::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const QRect r = rect();
    p.fillRect(r, Qt::black);
    // The three-level raised frame.
    const struct
    {
        QColor light, dark;
    } levels[] = {{QColor(255, 255, 255), QColor(25, 25, 25)},
                  {QColor(204, 204, 204), QColor(127, 127, 127)},
                  {QColor(151, 151, 151), QColor(192, 192, 192)}};
    // Each level lies one pixel further in, light along the top and left, dark along the bottom
    // and right. The dark lines come second and so own the corners they share with the light ones.
    for (int k = 0; k < 3; ++k)
    {
        const QRect e = r.adjusted(k, k, -k - 1, -k - 1);
        p.setPen(levels[k].light);
        p.drawLine(e.topLeft(), e.topRight());
        p.drawLine(e.topLeft(), e.bottomLeft());
        p.setPen(levels[k].dark);
        p.drawLine(e.bottomLeft(), e.bottomRight());
        p.drawLine(e.topRight(), e.bottomRight());
    }
    // While the table is switched off the frame is still painted, but no rows are read and no
    // locks taken.
    if (!g_MarkerTableShown || !isVisible() || !m_channels)
        return;
    const std::vector<MarkerTableRow> rows = ReadRows();
    QFont font("Kelta Lucida");
    // A size in pixels, not points, keeps the text in step with the fixed row height at any screen
    // resolution.
    font.setPixelSize(14);
    p.setFont(font);
    const QFontMetrics fm(font);
    auto width = [&fm](const std::string& text)
    { return fm.horizontalAdvance(QString::fromStdString(text)); };
    // Columns: the widest label and stimulus decide where the next column
    // starts, so that the rows line up.
    int labelWidth = 0, stimulusWidth = 0;
    // Measures the rows out of view as well, so the columns do not shift while scrolling.
    for (const MarkerTableRow& row : rows)
    {
        labelWidth = std::max(labelWidth, width(row.label));
        stimulusWidth = std::max(stimulusWidth, width(row.stimulus));
    }
    const int left = 2, bottom = height() - 2;
    const int labelX = left + 2, stimulusX = labelX + labelWidth + 5, valueX = stimulusX + stimulusWidth + 3;
    // Returns the x just behind the text, so that the next value can follow on. The box is 12 px
    // high for a 14 px font, hence TextDontClip.
    auto put = [&](const std::string& text, int x, int y)
    {
        const QString q = QString::fromStdString(text);
        const int w = fm.horizontalAdvance(q);
        p.drawText(QRect(x, y, w, 12), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextDontClip, q);
        return x + w;
    };
    int y = kFirstRowTop;
    // m_total was set from these same rows by ReadRows, so the index stays inside the vector.
    for (int g = m_first; g < m_total; ++g)
    {
        if (y + 12 > bottom)
            break;
        const MarkerTableRow& row = rows[size_t(g)];
        p.setPen(ToQColor(row.color));
        put(row.label, labelX, y);
        put(row.stimulus, stimulusX, y);
        int x = put(row.values[0], valueX, y);
        // The second and third values follow the text before them at a 5 px gap and are not
        // aligned between rows; an empty one takes up no space.
        for (int k = 1; k < 3; ++k)
            if (!row.values[k].empty())
                x = put(row.values[k], x + 5, y);
        y += kRowHeight;
    }
}
