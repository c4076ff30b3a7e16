// Calibration state of a channel: which correction each trace shows.
#include "model/graphdlgcontainer.h"

void CGraphDlgContainer::RefreshCorrectionState()
{
    // Rebuilds each trace's correction tag from the calibration-type matrix;
    // comes with the calibration state. Recorded for the window meanwhile.
    ++m_view.correctionState;
}
