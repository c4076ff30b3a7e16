#pragma once

#include <QImage>
#include <QPoint>
#include <QRect>
#include <QWidget>
#include <array>
#include <atomic>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "model/tracedisplay.h"
#include "plot/markergeometry.h"
#include "plot/plotcolor.h"
#include "plot/plotview.h"
#include "plot/scalemap.h"

class QPainter;
class CChannel;
class CTrace;
struct ChannelGraph;
struct GraphStateRecord;
struct MarkerGlyph;

// Text format flags of the drawing routines (the classic DrawText flags).
enum DrawTextFlags : unsigned
{
    DT_LEFT = 0x0,
    DT_CENTER = 0x1,
    DT_RIGHT = 0x2,
    DT_VCENTER = 0x4,
    DT_BOTTOM = 0x8,
    DT_SINGLELINE = 0x20,
    DT_NOCLIP = 0x100,
    DT_CALCRECT = 0x400,
};

// Background modes of DrawTextBox.
enum BackgroundMode
{
    BK_TRANSPARENT = 1,
    BK_OPAQUE = 2,
};

// Plot colours.
constexpr COLORREF kPlotBackgroundColor = RGB(0, 0, 0);
constexpr COLORREF kPlotGridColor = RGB(48, 48, 48);
constexpr COLORREF kPlotLabelColor = RGB(160, 160, 160);
constexpr COLORREF kLimitLineColor = RGB(153, 0, 0);
constexpr COLORREF kFailColor = RGB(255, 0, 0);
constexpr COLORREF kPassColor = RGB(0, 255, 0);

// Most points a trace can have.
constexpr int kMaxTracePoints = 20001;

// One graph of a channel window: paints the legend band, one rectangular
// graticule or a Smith or polar chart per trace, the traces with their limit
// and ripple drawings and the pass/fail results, into an off-screen image
// that is copied to the screen in one step. It owns no measurement data.
class CGraphView : public QWidget
{
    Q_OBJECT

  public:
    CGraphView(int channel, int activeTrace, QWidget* parent);
    ~CGraphView() override;

    // Trace numbers shown in this graph, in drawing order (kept by the channel).
    std::vector<int> m_traceList;

    // Asks for a repaint without erasing. Safe from any thread: off the user
    // interface thread the request is queued, and requests that arrive while
    // one is pending are merged into it.
    void InvalidateGraph();

    CGraphView* SetActiveTrace(int trace);
    int GetActiveTrace() const { return m_activeTrace; }
    void SetChannelIndex(int channel) { m_channel = channel; }
    // Active marker (1..16) of the graph's active trace; with marker
    // coupling on, every trace of the channel gets it.
    int GetActiveMarker() const;
    void SetActiveMarker(int marker);
    // Moves a marker of the active trace to a stimulus (a distance on a
    // time-domain trace shown in distance), unless the marker is tracking.
    void MoveMarkerToStimulus(int marker, double stimulus);
    // Makes this graph the one whose active marker the marker stimulus entry
    // (value kind 43) moves.
    void TakeMarkerEntry();
    int GetChannelIndex() const { return m_channel; }

    // The grid's scale. The graph keeps no copy of it: the values are those
    // of one of its traces for the trace's current format, the scale trace.
    // A paint makes the trace the graticule follows the scale trace (the
    // active trace when it is rectangular, else the first rectangular one;
    // no rectangular trace leaves it); a press makes it the active trace, a
    // press on a legend entry of a rectangular trace that trace. Until there
    // is one, and while the channel lacks it, the scale is that of the view
    // state the graph was created with (LoadState).
    struct GridScale
    {
        unsigned divisions = 10;
        double refValue = 0;
        double scalePerDiv = 10;
        int refPosition = 5;
    };
    GridScale GetGridScale() const;
    // Makes a trace the scale trace.
    void ShowScaleOf(int trace) { m_scaleTrace = trace; }
    unsigned GetDivisions() const { return GetGridScale().divisions; }
    double GetScalePerDivision() const { return GetGridScale().scalePerDiv; }
    int GetReferencePosition() const { return GetGridScale().refPosition; }
    double GetReferenceValue() const { return GetGridScale().refValue; }
    int GetBandHeight() const { return m_bandHeight; }
    double GetHorizontalStep() const { return m_hStep; }
    double GetVerticalStep() const { return m_vStep; }
    // Screen positions of the points of the trace drawn last.
    const QPoint* GetPointBuffer() const { return m_points.data(); }

    // Plot area: left 80, top the band height, right client right - 10,
    // bottom client bottom - 25.
    PlotRect GetPlotRect() const;
    void GetPlotRect(int& left, int& top, int& right, int& bottom) const;

    // The band height the paint uses for n traces.
    static int BandHeightFor(int traceCount, int maximizeTrace);

    // The channel whose traces the graph shows.
    void SetChannel(CChannel* channel);
    CChannel* GetChannel() const { return m_pChannel; }
    // The view state the channel keeps of its graph (channel state files):
    // taken when the window is created, left there after every paint.
    void LoadState(const GraphStateRecord& state);
    void StoreState(GraphStateRecord& state) const;
    // One paint from the channel's data, under its locks.
    void PaintGraph(QPainter* dc);

    // Paints the whole graph (everything between taking and releasing the
    // channel's data lock): traces are the views of the trace list, in its
    // order. Writes the drawing's results into the views. Returns the
    // overall pass flag's new value given its old one.
    int Render(QPainter* dc, PlotChannel& channel, std::vector<PlotTrace>& traces, int overallPass = 1);

    // Drawing shortcuts that leave the picture unchanged: polylines drawn
    // from their column extremes, charts copied from the last one drawn.
    // Tests and benchmarks turn them off to compare.
    void SetFastDrawing(bool on) { m_decimate = on; }

    // Rectangular graticule and mappings.
    void DrawGraticule(QPainter* dc, const PlotChannel& channel, const PlotTrace& trace);
    void DrawLogFrequencyLines(QPainter* dc, double start, double stop, const PlotRect& rect);
    void DrawResponseLabels(QPainter* dc);
    void DrawStimulusLabels(QPainter* dc, const PlotChannel& channel, const PlotTrace& trace);
    static void GetStimulusRangeTexts(const PlotChannel& channel, std::string& start, std::string& stop);
    void DrawReferenceArrows(QPainter* dc, const PlotTrace& trace);
    double GetGraticuleTopValue() const;
    static double GetTraceTopValue(const PlotTrace& trace);
    static double GetTraceFullScale(const PlotTrace& trace);
    // The x range of the sweep that limit segments and ripple bands are cut
    // to and drawn over: a power sweep's power range, else the start and
    // stop stimulus.
    static void GetSweepRange(const PlotChannel& channel, double& start, double& stop);
    static double GetStimulusFraction(const PlotChannel& channel, double x);
    static double GetTimeFraction(const PlotTrace& trace, double t);
    QPoint ValueToPoint(const PlotChannel& channel, const PlotTrace& trace, double stimulus,
                        double value) const;
    static void ClampToRange(int& v, int low, int high);
    // Display start and stop of a trace's x axis.
    static void GetDisplayRange(const PlotChannel& channel, const PlotTrace& trace, double& start,
                                double& stop);
    // Screen points of the first n values of a trace's array.
    void MapTracePoints(const PlotChannel& channel, const PlotTrace& trace, const double* values, int n,
                        QPoint* out) const;

    // Traces and tests.
    void DrawRectTrace(QPainter* dc, const PlotChannel& channel, PlotTrace& trace);
    void DrawRectPolyline(QPainter* dc, const PlotChannel& channel, PlotTrace& trace, int which);
    void DrawLimitLines(QPainter* dc, const PlotChannel& channel, PlotTrace& trace);
    void CheckPointLimits(QPainter* dc, const PlotChannel& channel, PlotTrace& trace);
    void DrawRippleLimits(QPainter* dc, const PlotChannel& channel, PlotTrace& trace);
    void DrawPointLimitBracket(QPainter* dc, int xs, int ys, int xe, int ye, COLORREF color);
    // A limit or ripple line of the flag's kind at value, from the plot's
    // left edge to its right.
    void DrawAcrossPlot(QPainter* dc, const PlotChannel& channel, const PlotTrace& trace, double value, int flag);
    void DrawLimitSegment(QPainter* dc, QPoint p1, QPoint p2, COLORREF color, int flag);
    // A sloped limit segment from (s1, r1) to (s2, r2) of a logarithmic sweep,
    // in at most budget pieces (taken off it).
    void DrawLogAxisSlope(QPainter* dc, const PlotChannel& channel, const PlotTrace& trace, double s1,
                          double r1, double s2, double r2, int flag, int& budget);
    static constexpr int kMaxLogSlopePieces = 1024;
    static constexpr int kLogSlopePieceBudget = 16384;
    void DrawFailDot(QPainter* dc, int x, int y);
    void DrawFailBanner(QPainter* dc);
    // Value of the trace's data at a stimulus (ValueAtStimulus) over the
    // channel's stimulus, or on a time axis or without a stimulus array over
    // points spaced evenly across the display range. Over values, or the
    // trace's data when none are given.
    static double InterpolateLimitValue(const PlotChannel& channel, const PlotTrace& trace, double stimulus,
                                        const double* values = nullptr);

    // Smith and polar charts.
    void GetChartSquare(int& r, QPoint& centre, PlotRect& square) const;
    void DrawSmithChart(QPainter* dc, const PlotTrace& trace);
    void DrawSmithGrid(QPainter* dc, const PlotTrace& trace);
    void DrawPolarChart(QPainter* dc, const PlotTrace& trace);
    void DrawChartTrace(QPainter* dc, const PlotChannel& channel, PlotTrace& trace);
    void DrawChartPolyline(QPainter* dc, const PlotChannel& channel, PlotTrace& trace, int which);
    static void DrawCircle(QPainter* dc, int x, int y, int radius);
    static void DrawArc(QPainter* dc, const QRect& box, QPoint start, QPoint end);

    // Legend and results.
    void DrawLegend(QPainter* dc, const PlotChannel& channel, std::vector<PlotTrace>& traces);
    void DrawTestResults(QPainter* dc, const std::vector<PlotTrace>& traces);
    static std::string LimitResultText(const PlotTrace& trace);
    static std::string RippleResultText(const PlotTrace& trace);

    // Drawing primitives.
    static void DrawLine(QPainter* dc, int x1, int y1, int x2, int y2, COLORREF color, int width);
    // Whether the painter fills rectangles on the pixels it draws thin
    // lines on (DrawLine then fills level and upright lines).
    static bool FillsAsThinLines(QPainter* dc);
    static void DrawFrameRect(QPainter* dc, int x, int y, int width, int height, COLORREF color);
    static void DrawTextBox(QPainter* dc, const QRect& rect, const std::string& text, COLORREF textColor,
                            COLORREF backColor, int backMode, unsigned flags);
    void DrawHotText(QPainter* dc, const QRect& rect, const std::string& text, COLORREF color,
                     unsigned flags);
    // DrawHotText of a text that a paint draws the same way in rectangles of
    // one size at many places (a readout row's number): the caller's key
    // names the text, its colour and flags; kept as a stamp of the
    // rectangle's corner once drawn from its pictures (see PlotText::StampScope).
    void DrawStampedHotText(QPainter* dc, std::uint64_t key, const QRect& rect, const std::string& text,
                            COLORREF color, unsigned flags);
    void DrawMarkerGlyph(QPainter* dc, int x, int y, COLORREF color, int marker, int kind);
    static void DrawArrowGlyph(QPainter* dc, int x, int y, COLORREF color, int direction);
    // The marker glyphs of a trace with their indicators; their hit
    // rectangles kept for the clicks.
    void DrawMarkerGlyphs(QPainter* dc, const std::vector<MarkerGlyph>& glyphs);
    static void DrawGateFlag(QPainter* dc, COLORREF traceColor, int x, int y, int direction);
    static void DrawGateBar(QPainter* dc, int x, int y, COLORREF traceColor);
    static QRect GetGateGlyphRect(QPoint p);
    static QPoint PointOnSegment(QPoint& first, QPoint& second, double a, double b, double c);

    // Text helpers in the classic model: the rectangle a text takes with
    // the flags (DT_CALCRECT), and its width in the current font.
    static QRect MeasureText(QPainter* dc, const QRect& rect, const std::string& text, unsigned flags);
    static int TextWidth(QPainter* dc, const std::string& text);

    // Hover flag: texts drawn with DrawHotText are underlined under the
    // cursor while it is set.
    void SetHover(int on) { m_hover = on; }
    // Cursor position used by DrawHotText (client coordinates); tests set it.
    void SetCursorOverride(const QPoint* p);

    // Paints so far (tests count repaints).
    int PaintCount() const { return m_paintCount; }

    static int GetMarkerFontSize();
    static void SetMarkerFontSize(int height);

    // Markers (graphview_markers.cpp): the marker pass of a rectangular
    // trace (selector 0 data, 1 memory colour), the search-range edges of
    // the active marker and the bandwidth points of the painted trace.
    void DrawMarkers(QPainter* dc, int trace, int selector);
    // Markers on a Smith or polar chart (selector 0 data, 1 memory), the
    // reference marker included.
    void DrawPolarMarkers(QPainter* dc, int trace, int selector);
    void DrawSearchRange(QPainter* dc);
    void DrawSearchRangeLine(QPainter* dc, int x, COLORREF color, int linesShown);
    void DrawBandwidthPoints(QPainter* dc, int trace);
    void DrawTargetLines(QPainter* dc, int trace);
    void DrawTargetLine(QPainter* dc, const std::string& label, const std::string& value, int x1, int y1,
                        int x2, int y2, COLORREF color);
    // Marker readouts of one trace after the traces (graphview_overlay.cpp):
    // rows, reference row, statistics and bandwidth blocks; yOffset runs
    // over the traces of one paint.
    void DrawTraceOverlay(QPainter* dc, int trace, TraceDisplay displayMode, int* yOffset, int activeOnly,
                          int align, int showStimulus);
    int DrawStatisticsBlock(QPainter* dc, const QRect& block, int lineY, int& width, int trace);
    int DrawBandwidthBlock(QPainter* dc, const QRect& block, int lineY, int& width, int trace);
    // Value of a memory array at a stimulus, linear between the channel
    // points around it (xs, n points), the lower point's at or beyond the
    // stop, the first sample on a zero span; both results are that value.
    static int InterpolateAtStimulus(int sweepType, double start, double stop, double stimulus,
                                     const double* values, const double* xs, int n, double out[2]);
    // A dotted frame drawn by inverting the pixels under it (GDI rectangle:
    // right and bottom exclusive).
    static void DrawSelectionFrame(QPainter* dc, const QRect& rect, COLORREF color, int penStyle);
    // Gate start, center and stop handles on the polyline of the trace just
    // drawn (n points in the point buffer), and their hit rectangles.
    void DrawGateHandles(QPainter* dc, int trace, int n);
    QRect GetGateHandleRect(int trace, int handle) const;
    // The knob while the marker stimulus entry is open: the entry's spin
    // steps the value (count: its low byte).
    void StepMarkerEntry(int direction, int count);
    // The annotation block of the last overlay.
    QRect GetAnnotationBlock() const { return m_annotBlock; }
    // Hit rectangles the last marker pass left (slot 15: reference marker).
    const MarkerHitRects& GetMarkerHitRects(int slot) const { return m_markerRects[size_t(slot & 15)]; }
    // Mouse (graphview_mouse.cpp): drag mode 4 moves the active marker.
    bool IsDragging() const { return m_dragging; }
    int GetDragMode() const { return m_dragMode; }
    // A press on a readout outside its stimulus text selects the annotation.
    bool IsAnnotationSelected() const { return m_annotSelected; }
    // The pointer is over a readout's stimulus text.
    bool IsHover() const { return m_hover != 0; }
    int GetGateHandle() const { return m_gateHandle; }
    // The search-range line under a drag: 0 start, 1 stop.
    int GetRangeLine() const { return m_rangeLine; }

  protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    // The maximise modes of the graph's channel.
    void mouseDoubleClickEvent(QMouseEvent* event) override;

  private:
    struct ChartKey
    {
        int type = 0; // 1 Smith, 2 polar
        double scale = 0;
        bool admittance = false;
        int r = 0;
        QPoint centre;
        bool operator==(const ChartKey&) const = default;
    };

    void RepaintNow();
    // Draws a chart through the cache of the last chart drawn.
    void DrawChartCached(QPainter* dc, const PlotTrace& trace, const ChartKey& key);
    void DrawSmithChartDirect(QPainter* dc, const PlotTrace& trace);
    void DrawPolarChartDirect(QPainter* dc);

    int m_bandHeight = 30;
    std::vector<QPoint> m_points;  // the point buffer
    std::vector<QPoint> m_scratch; // decimated polyline
    DisplayType m_paintedDisplayType = DisplayType::Rectangular;
    // The axis the last chart markers drawn stood their indicators on.
    MarkerAxis m_chartMarkerAxis = MarkerAxis::Chart;
    int m_channel = 0;
    int m_activeTrace = 0;
    // The scale trace (-1: none yet), and the scale of the view state the
    // graph was created with.
    int m_scaleTrace = -1;
    GridScale m_restoredScale;
    // While a paint runs: the view of the trace the graticule follows.
    const PlotTrace* m_graticuleTrace = nullptr;
    double m_hStep = 0;
    double m_vStep = 0;
    int m_hover = 0;
    int m_paintedTrace = 0;
    COLORREF m_activeColor = RGB(255, 255, 0);
    QRect m_client;
    bool m_decimate = true;
    bool m_hasCursorOverride = false;
    QPoint m_cursorOverride;
    const std::vector<PlotTrace>* m_paintTraces = nullptr;
    int m_overallPass = 1;
    std::atomic<bool> m_repaintPending{false};
    CChannel* m_pChannel = nullptr;
    int m_paintCount = 0;
    QImage m_chartImage;
    ChartKey m_chartKey;
    ChartKey m_lastChartThisPaint;

    // Marker interaction
    bool HitTestMarkerSymbols(const QPoint& p);
    bool HitTestMarkerReadouts(const QPoint& p);
    // The readout rows of one trace the graph shows.
    bool HitTestTraceReadouts(const QPoint& p, int traceNumber);
    bool HitTestTargetLines(const QPoint& p);
    void DragTargetLine(const QPoint& p);
    bool HitTestAxisStrips(const QPoint& p);
    void DragReferencePosition(const QPoint& p);
    bool m_annotSelected = false;
    void DragMarker(const QPoint& p);
    bool HitTestGateHandles(const QPoint& p);
    void DragGateHandle(const QPoint& p);
    void UpdateReadoutHover(const QPoint& p);
    void UpdateTargetLineCursor(const QPoint& p);
    // A left-button press at p, in the order of the hit areas.
    void Press(const QPoint& p);
    // A press on a trace's legend entry makes that trace active.
    bool HitTestLegend(const QPoint& p);
    // Trace number becomes the graph's, the channel's and the main
    // window's active trace (through the channel window when there is one).
    void ActivateTrace(int trace);
    // The trace made active, its scale shown unless it is a Smith or polar
    // chart (they keep the graph's scale).
    void ActivateTraceAndScale(int trace);
    ChannelGraph* OwnGraph() const;
    bool HitTestSearchRangeLines(const QPoint& p);
    void UpdateRangeLineCursor(const QPoint& p);
    void DragSearchRangeLine(const QPoint& p);
    int m_rangeLine = 0;
    // What every press that did not end early brings in line: the marker
    // pages of a newly clicked channel and the visible page.
    void FollowPress();
    // Every press gives an open entry bar the focus.
    void FocusOpenEntryBar();
    std::map<int, std::array<QRect, 3>> m_gateRects; // by trace number
    int m_gateHandle = 0;
    std::array<MarkerHitRects, 16> m_markerRects{};
    bool m_dragging = false;
    int m_dragMode = 0;
    // Readout placement carried from one trace's overlay to the next.
    QRect m_textRect;
    QRect m_refRowRect;
    int m_columnLeft = 0;
    QRect m_statsRect;
    QRect m_bandwidthRect;
    QRect m_annotBlock;
};
