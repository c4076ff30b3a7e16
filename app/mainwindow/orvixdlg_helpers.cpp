// The main window's helpers for other subsystems: the trigger box, numeric
// helpers for magnitude and phase data, and the About box.
#include <QApplication>
#include <algorithm>
#include <cmath>

#include "app/mainwindow/aboutdlg.h"
#include "app/services/globals.h"
#include "app/mainwindow/orvixapp.h"
#include "app/mainwindow/orvixdlg.h"
#include "app/mainwindow/orvixdlg_helpers.h"
#include "app/files/stateinifile.h"
#include "app/services/utils.h"
#include "engine/triggerboxopen.h"
#include "errcorr.h"
#include "platform/messagebox.h"

void ConvertToMagUnwrappedPhase(std::complex<float>* points, int n)
{
    if (!points || n <= 0)
        return;
    // Work arrays sized from the data: the grid comes from the instrument.
    std::vector<double> phases(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
    {
        const std::complex<double> z(points[i].real(), points[i].imag());
        phases[size_t(i)] = std::arg(z) * 180.0 / M_PI;
        points[i].real(float(std::abs(z)));
    }
    ComplexList unwrapped;
    CUtils::UnwrapPhase(phases.data(), unwrapped, n);
    for (int i = 0; i < n && i < int(unwrapped.size()); ++i)
        points[i].imag(float(unwrapped[size_t(i)].real()));
}

void SortMagnitudesTrimmed(std::vector<std::complex<double>>& values)
{
    if (values.size() < 51)
        return;
    std::vector<double> re(values.size());
    for (size_t i = 0; i < values.size(); ++i)
        re[i] = values[i].real();
    std::sort(re.begin(), re.end());
    for (size_t i = 0; i < values.size(); ++i)
        values[i] = {re[i], 0.0};
    for (size_t i = 0; i < 10; ++i)
    {
        values[i] = {0.0, 0.0};
        values[values.size() - 1 - i] = {0.0, 0.0};
    }
}

int COrvixDlg::OpenTriggerBox()
{
    // The box's reader thread posts its triggers; the window closes the box
    // before it goes.
    auto target = [this](unsigned message, int wParam, int lParam)
    {
        if (message == CHidTrigger::kTriggerMessage)
            PostExternalTrigger(wParam, lParam);
    };
    ::OpenTriggerBox(m_triggerBox, m_nTriggerBoxCount, target);
    if (m_nTriggerBoxCount == 0)
        platform::MessageBox("Trigger设备未找到\n", theApp.m_strModel, platform::kMbOk);
    return m_nTriggerBoxCount;
}

void COrvixDlg::OpenAboutBox()
{
    // One box at a time: the open box carries the title base as its caption.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->windowTitle().toStdString() == InstrumentTitleBase && qobject_cast<CAboutDlg*>(w))
            return;
    CAboutDlg box(this);
    box.exec();
}
