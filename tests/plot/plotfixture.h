/*
 * Computes a repeatable filter response and wraps it as the channel and trace records the plot
 * code draws. Those records point into the sweep's vectors, so the sweep must outlive them and its
 * vectors must not be resized meanwhile.
 */
#pragma once

#include <cmath>
#include <complex>
#include <vector>

#include "plot/plotview.h"

// Synthetic sweeps for the drawing tests: a band-pass filter's S21 in dB and
// its S11 as a complex reflection, over a linear sweep.
struct SyntheticSweep
{
    std::vector<double> stimulus;
    std::vector<double> s21Db;
    std::vector<double> s11Re;
    std::vector<double> s11Im;
    std::vector<double> s11Db;

    SyntheticSweep(int n, double start, double stop)
    {
        for (int i = 0; i < n; ++i)
        {
            // A single point sits at start, which avoids a division by n - 1 = 0.
            const double f = n > 1 ? start + (stop - start) * i / (n - 1) : start;
            stimulus.push_back(f);
            // Three-pole Butterworth-like response about 2 GHz, 400 MHz wide,
            // with a little ripple.
            const double x = (f - 2e9) / 2e8;
            const double s21 =
                -10 * std::log10(1 + std::pow(x, 6)) - 0.3 * std::cos(x * 6) * (std::fabs(x) < 1);
            s21Db.push_back(std::max(s21, -80.0));
            // Ripple can lift s21 above 0 dB: at x = 0.5 it is about +0.23, so 1 - 1.05 is
            // negative and is clamped to 0 before the root.
            const double mag = std::sqrt(std::max(0.0, 1 - std::pow(10, s21 / 10)));
            const double phase = -x * 3.0;
            s11Re.push_back(mag * std::cos(phase) * 0.95);
            s11Im.push_back(mag * std::sin(phase) * 0.95);
            s11Db.push_back(20 * std::log10(std::max(1e-6, mag * 0.95)));
        }
    }
};

// The sweep needs at least one point, since front and back are read.
inline PlotChannel MakeChannel(const SyntheticSweep& sweep)
{
    PlotChannel ch;
    ch.sweepType = 1;
    ch.points = int(sweep.stimulus.size());
    ch.startStimulus = sweep.stimulus.front();
    ch.stopStimulus = sweep.stimulus.back();
    ch.stimulus = sweep.stimulus.data();
    ch.traceCount = 4;
    return ch;
}

inline PlotTrace MakeTrace(int number, const std::vector<double>& data, const char* title, const char* legend,
                           COLORREF color)
{
    PlotTrace t;
    t.number = number;
    t.data = data.data();
    t.title = title;
    t.legendText = legend;
    t.color = color;
    return t;
}
