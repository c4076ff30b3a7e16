#pragma once

#include <QWidget>
#include <functional>
#include <string>
#include <vector>

#include "core/colorref.h"

class CChannel;
class QScrollBar;

// One row of the marker table: a marker (or the reference marker, "R") of
// one trace, its stimulus and its values as the graph's readout prints them.
struct MarkerTableRow
{
    std::string label;
    std::string stimulus;
    std::string values[3];
    COLORREF color = 0;
};

// The rows of the channels in order: channel, trace, markers 1..n, then the
// reference marker when it is on. Numbered markers read relative to the
// reference marker.
std::vector<MarkerTableRow> MarkerTableRows(const std::vector<const CChannel*>& channels);

// The marker table docked above the status bar: one coloured row per marker
// of every channel on screen, scrolled three rows a page. It paints only
// while the marker-table switch (g_MarkerTableShown) is on.
class CDlgMarkersTable : public QWidget
{
    Q_OBJECT

  public:
    static constexpr int kRowHeight = 13;
    static constexpr int kPage = 3;
    using ChannelList = std::function<std::vector<const CChannel*>()>;

    explicit CDlgMarkersTable(QWidget* parent = nullptr);
    ~CDlgMarkersTable() override;
    // The shown table, when there is one.
    static CDlgMarkersTable* Instance();
    // Repaints the shown table (after every graph paint).
    static void RefreshShown();

    void SetChannelList(ChannelList channels) { m_channels = std::move(channels); }
    int FirstRow() const { return m_first; }
    int RowCount() const { return m_total; }
    // How many rows fit the frame.
    int VisibleRows() const;
    // Reads the rows anew and fits the scroll range to them (every paint
    // does); the rows.
    std::vector<MarkerTableRow> ReadRows();
    // Scrolls by rows (line keys) or pages (wheel, page keys), kept inside the rows.
    void ScrollRows(int delta);

  protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

  private:
    void UpdateScrollRange();

    ChannelList m_channels;
    QScrollBar* m_bar = nullptr;
    int m_first = 0;
    int m_total = 0;
};
