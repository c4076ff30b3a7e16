#include "plot/scalemap.h"

#include <algorithm>
#include <cmath>

#include "core/utils.h"
#include "model/sweepmodes.h"

namespace
{
std::string LabelText(double v)
{
    std::string prefix;
    std::string text;
    CUtils::FormatWithSIPrefix(v, prefix, text, 4);
    return text;
}
} // namespace

double ScaleTopValue(double refValue, unsigned divisions, int refPosition, double scalePerDiv)
{
    return refValue + double(int64_t(divisions) - int64_t(refPosition)) * scalePerDiv;
}

int MapStimulusToX(double s, double start, double stop, int left, int right, int sweepType)
{
    switch (ToSweepType(sweepType))
    {
    case SweepType::LinearFrequency:
    case SweepType::Segment:
        if (!(stop != start))
            return left;
        return PixelFromDouble(left + (s - start) / (stop - start) * (right - left));
    case SweepType::LogFrequency:
    {
        if (s > stop)
            return right;
        if (s < start)
            return left;
        if (!(start > 0) || !(stop > start))
            return left;
        const double ls = std::log10(start);
        return PixelFromDouble(left + (std::log10(s) - ls) / (std::log10(stop) - ls) * (right - left));
    }
    default:
        return -1;
    }
}

int EvenPointX(int i, int n, int left, int right)
{
    if (n <= 1)
        return left;
    return int(left + double(i) * (right - left) / (n - 1) + 0.5);
}

std::vector<double> LogGridFrequencies(double start, double stop)
{
    std::vector<double> out;
    double q = start;
    for (int k = 5; k <= 9; ++k)
    {
        const double decade = std::pow(10.0, k);
        const double lower = k == 5 ? 3 : 1;
        const double ratio = q / decade;
        if (!(ratio >= lower && ratio < 10))
            continue;
        for (int m = int(ratio); m <= 10; ++m)
        {
            q = m * decade;
            if (stop < q)
                return out;
            out.push_back(q);
        }
    }
    return out;
}

std::vector<ResponseLabel> FittingResponseLabels(const std::vector<ResponseLabel>& labels,
                                                 const PlotRect& plot, unsigned divisions, int refPosition,
                                                 int labelHeight)
{
    // A graph smaller than the plot's margins has no labels to thin
    // (ResponseLabels gives none).
    if (divisions == 0 || labels.empty())
        return labels;
    const double step = double(plot.Height()) / divisions;
    if (step >= labelHeight)
        return labels;
    // With no height at all every line is on one row: only the reference
    // line keeps its label.
    const int every = step > 0 ? int(std::ceil(labelHeight / step)) : int(divisions) + 1;
    std::vector<ResponseLabel> kept;
    for (size_t i = 0; i < labels.size(); ++i)
    {
        // The label's line, counted from the bottom line as the reference
        // position is: the absolute labels run from the top line down, the
        // relative ones from the bottom line up. (Their rows are truncated
        // pixels, which on a plot a few pixels high no longer tell the lines
        // apart.)
        const int line = labels[i].relative == 0 ? int(divisions) - int(i) : int(i);
        if (((line - refPosition) % every + every) % every == 0)
            kept.push_back(labels[i]);
    }
    return kept;
}

StimulusLabelFit FittingStimulusLabels(const PlotRect& plot, int startWidth, int stopWidth, int graphRight)
{
    // The least room between the start and the stop label.
    constexpr int kStimulusLabelGap = 4;
    StimulusLabelFit fit;
    if (plot.Height() < 0)
        return fit;
    fit.start = plot.left + startWidth <= graphRight;
    fit.stop = fit.start && plot.right - stopWidth >= plot.left + startWidth + kStimulusLabelGap;
    return fit;
}

std::vector<ResponseLabel> ResponseLabels(const PlotRect& plot, unsigned divisions, double refValue,
                                          double scalePerDiv, int refPosition)
{
    std::vector<ResponseLabel> labels;
    if (divisions == 0)
        return labels;
    // A graph smaller than the plot's margins: the lines would lie in the
    // legend.
    if (plot.Height() < 0)
        return {};
    const double step = double(plot.Height()) / divisions;
    if (std::fabs(refValue) <= 1000 * scalePerDiv)
    {
        const double topValue = ScaleTopValue(refValue, divisions, refPosition, scalePerDiv);
        for (unsigned k = 0; k <= divisions; ++k)
        {
            double v = topValue - k * scalePerDiv;
            if (std::fabs(v) < 1e-12)
                v = 0;
            labels.push_back({PixelFromDouble(plot.top + k * step), LabelText(v), 0});
        }
        return labels;
    }
    // Far from zero the labels show offsets from the reference line, so that
    // they stay short.
    for (int i = 0; i < refPosition; ++i)
        labels.push_back(
            {PixelFromDouble(plot.bottom - i * step), "-" + LabelText((refPosition - i) * scalePerDiv), 2});
    labels.push_back({PixelFromDouble(plot.bottom - refPosition * step), LabelText(refValue), 1});
    for (int j = refPosition + 1; j <= int(divisions); ++j)
        labels.push_back(
            {PixelFromDouble(plot.bottom - j * step), "+" + LabelText((j - refPosition) * scalePerDiv), 2});
    return labels;
}
