/*
 * Works out the frequency range of two ports from a channel's stimulus, a multiplier, a divider
 * and an offset, and writes these settings to a file beside the saved states. In the edit strip,
 * Return recalculates and shows the result on the channel, while Done also writes the file and
 * puts the channel back to its own stimulus. The soft key page opens and closes the strip through
 * the soft key host and keeps the shown flag. The two reach each other through g_editor and
 * Pages::Find, and both allow for the other being absent.
 */
#include "menus/system/dlgfreqoffset.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPalette>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <algorithm>
#include <cmath>

#include "core/inifile.h"
#include "core/settings.h"
#include "core/siformat.h"
#include "menus/common/menuhost.h"
#include "menus/common/pages.h"
#include "menus/system/dlgsweepsetup.h"
#include "model/channel.h"
#include "model/instrumentvalues.h"
#include "ops/saverecallhost.h"
#include "platform/messagebox.h"
#include "ui/softkeyhost.h"

namespace
{
// The editor built last, or null; OnEdit uses it to give the strip the focus.
CDlgSweepSetup_FreqOffset_Edit* g_editor = nullptr;

std::string SIText(double v)
{
    std::string prefix, text;
    FormatSIValue(v, prefix, text);
    return text;
}

// The whole number of a field; `fallback` for text that is none.
int FieldInt(const QLineEdit& field, int fallback)
{
    // An empty field, "2.5" and a number too large for int all leave ok false, so the fallback is
    // returned.
    bool ok = false;
    const int v = field.text().trimmed().toInt(&ok);
    return ok ? v : fallback;
}

double FieldOffset(const QLineEdit& field)
{
    // A result that is not finite must stop here: NaN would pass through std::clamp unchanged and
    // reach the port ranges.
    const double v = ParseSIValue(field.text().trimmed().toStdString());
    return std::isfinite(v) ? v : 0.0;
}

// A value out of range is replaced by 1, not moved to the nearest limit: 1500 gives 1, and so does
// 0, which keeps the divider from being zero.
int InUnitRange(int v)
{
    return v >= 1 && v <= 1000 ? v : 1;
}
} // namespace

// Maps both ends of the stimulus to f * multiplier / divider + offset, held within fmin..fmax,
// where fmin must not exceed fmax. With 1 GHz to 2 GHz, factors 3 and 2 and an offset of 1 MHz,
// the range is 1.501 GHz to 3.001 GHz; an fmax of 3 GHz would cut the stop to that.
std::pair<double, double> FreqOffsetPortRange(double start, double stop, int multiplier, int divider,
                                              double offset, double fmin, double fmax)
{
    const double m = InUnitRange(multiplier), d = InUnitRange(divider);
    auto port = [&](double f) { return std::clamp(m * f / d + offset, fmin, fmax); };
    return {port(start), port(stop)};
}

CDlgSweepSetup_FreqOffset_Edit::CDlgSweepSetup_FreqOffset_Edit(QWidget* parent)
    : CSolidDlg(PanelTemplate::FreqOffsetEdit, parent)
{
    g_editor = this;
    // The strip base promises to paint every pixel; this editor is made of
    // widgets only, so its own background fills the strip instead.
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, QColor(0xC8, 0xD4, 0xD8));
    palette.setColor(QPalette::WindowText, Qt::black);
    setPalette(palette);
    setAutoFillBackground(true);
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(8, 6, 8, 6);
    grid->addWidget(new QLabel("Channel Number:", this), 0, 0);
    m_channel = new QLineEdit("1", this);
    grid->addWidget(m_channel, 0, 1);
    m_state = new QCheckBox("Frequency Offset", this);
    grid->addWidget(m_state, 0, 2, 1, 2);
    const char* captions[] = {"Port Name", "Multiplier", "Divider", "Offset", "", "Start", "", "Stop", ""};
    for (int c = 0; c < 9; ++c)
        if (*captions[c])
            grid->addWidget(new QLabel(captions[c], this), 1, c);
    for (int p = 0; p < 2; ++p)
    {
        const int row = 2 + p;
        grid->addWidget(new QLabel(p == 0 ? "Port  1" : "Port  2", this), row, 0);
        m_multiplier[p] = new QLineEdit("1", this);
        m_divider[p] = new QLineEdit("1", this);
        m_offset[p] = new QLineEdit("0", this);
        m_start[p] = new QLineEdit(QString::fromStdString(SIText(Instrument().minFrequency)), this);
        m_stop[p] = new QLineEdit(QString::fromStdString(SIText(Instrument().maxFrequency)), this);
        m_start[p]->setReadOnly(true);
        m_stop[p]->setReadOnly(true);
        grid->addWidget(m_multiplier[p], row, 1);
        grid->addWidget(m_divider[p], row, 2);
        grid->addWidget(m_offset[p], row, 3);
        grid->addWidget(new QLabel("Hz", this), row, 4);
        grid->addWidget(m_start[p], row, 5);
        grid->addWidget(new QLabel("Hz", this), row, 6);
        grid->addWidget(m_stop[p], row, 7);
        grid->addWidget(new QLabel("Hz", this), row, 8);
    }
    auto* done = new QPushButton("Done", this);
    grid->addWidget(done, 3, 9);
    connect(done, &QPushButton::clicked, this, [this] { OnDone(); });
    // This has to follow the creation of the widgets: a child added later would not pass its keys
    // and clicks through eventFilter.
    for (QWidget* w : findChildren<QWidget*>())
        w->installEventFilter(this);
}

CDlgSweepSetup_FreqOffset_Edit::~CDlgSweepSetup_FreqOffset_Edit()
{
    // A newer editor may have taken the pointer over, and that one must stay reachable.
    if (g_editor == this)
        g_editor = nullptr;
}

bool CDlgSweepSetup_FreqOffset_Edit::ChannelInRange()
{
    // Text that is no number falls back to 0 and so fails the test. After the message the field
    // holds 1 and the caller stops, so the next press works on channel 1.
    const int n = FieldInt(*m_channel, 0);
    if (n >= 1 && n <= std::max(g_MaxChannels, 1))
        return true;
    platform::MessageBox("Out of Range !", "", platform::kMbOk);
    m_channel->setText("1");
    return false;
}

bool CDlgSweepSetup_FreqOffset_Edit::Recalculate()
{
    if (!ChannelInRange())
        return false;
    // The field counts channels from 1, MenuChannel from 0.
    CChannel* c = MenuChannel(FieldInt(*m_channel, 1) - 1);
    if (!c)
        return false;
    double range[2][2] = {};
    for (int p = 0; p < 2; ++p)
    {
        // The fields show the factors the ranges are made with: text that is
        // no whole number, and a factor outside 1..1000, become 1.
        const int multiplier = InUnitRange(FieldInt(*m_multiplier[p], 1));
        const int divider = InUnitRange(FieldInt(*m_divider[p], 1));
        m_multiplier[p]->setText(QString::number(multiplier));
        m_divider[p]->setText(QString::number(divider));
        const auto [start, stop] =
            FreqOffsetPortRange(c->GetStartStimulus(), c->GetStopStimulus(), multiplier, divider,
                                FieldOffset(*m_offset[p]), Instrument().minFrequency, Instrument().maxFrequency);
        m_start[p]->setText(QString::fromStdString(SIText(start)));
        m_stop[p]->setText(QString::fromStdString(SIText(stop)));
        range[p][0] = start;
        range[p][1] = stop;
    }
    // The channel shows the port ranges while "Frequency Offset" is ticked.
    c->SetPortStimulus(range[0][0], range[0][1], range[1][0], range[1][1]);
    ShowPortBand(*c, m_state->isChecked());
    return true;
}

// The flag is set before the layout, and the repaint comes last so that it draws the new layout.
void CDlgSweepSetup_FreqOffset_Edit::ShowPortBand(CChannel& channel, bool on)
{
    channel.SetPortStimulusShown(on ? 1 : 0);
    channel.LayoutGraphs();
    channel.InvalidateGraphs();
}

// Writes the settings if the file already has a section for the channel. The port ranges are
// hidden afterwards whether or not anything was written.
void CDlgSweepSetup_FreqOffset_Edit::OnDone()
{
    if (!ChannelInRange())
        return;
    const std::string folder = SaveRecallHost().StateFolder();
    CIniFile file;
    const std::string section = "Channel" + std::to_string(FieldInt(*m_channel, 1) - 1);
    // The file holds the sections of the channels it serves; none is added.
    if (!folder.empty() && file.SetFileName(folder + "/" + kFileName) && file.SectionHasKeys(section))
    {
        file.WriteString(section, "FOMState", m_state->isChecked() ? "1" : "0");
        for (int p = 0; p < 2; ++p)
        {
            const std::string index = "[" + std::to_string(p) + "]";
            // Converting a double outside the range of int is undefined, so the offset is limited
            // before the cast below. The fraction is dropped: 1.9 is written as 1, -1.9 as -1.
            const double offset = std::clamp(FieldOffset(*m_offset[p]), -2147483648.0, 2147483647.0);
            file.WriteString(section, "FOMMultiplier" + index, std::to_string(FieldInt(*m_multiplier[p], 1)));
            file.WriteString(section, "FOMDivider" + index, std::to_string(FieldInt(*m_divider[p], 1)));
            file.WriteString(section, "FOMOffset" + index, std::to_string(int(std::trunc(offset))));
        }
        // This may show the port ranges on the channel; the end of the method hides them again.
        Recalculate();
    }
    // The edit is over: the channel shows its own stimulus again.
    if (CChannel* c = MenuChannel(FieldInt(*m_channel, 1) - 1))
        ShowPortBand(*c, false);
}

// Returns true for keys that are used up here, so the field under the focus does not see them. All
// four arrows move on to the next widget and therefore do not move the caret. Escape is used up
// even when the page does not exist.
bool CDlgSweepSetup_FreqOffset_Edit::HandleKey(int qtKey)
{
    CDlgSweepSetup_FreqOffSet* page = Pages::Find<CDlgSweepSetup_FreqOffSet>();
    switch (qtKey)
    {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        Recalculate();
        return true;
    case Qt::Key_Escape:
        if (page)
            page->SetEditorShown(0);
        return true;
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down:
        focusNextChild();
        return true;
    default:
        return false;
    }
}

bool CDlgSweepSetup_FreqOffset_Edit::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress && HandleKey(static_cast<QKeyEvent*>(event)->key()))
        return true;
    // A press in a field selects its text, ready to be typed over; the
    // field's own press handling would put the caret there instead.
    if (event->type() == QEvent::MouseButtonPress &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
        if (auto* edit = qobject_cast<QLineEdit*>(watched); edit && edit->isEnabled() && !edit->isReadOnly())
        {
            // The press is not passed on, so the field would not get the focus by itself.
            edit->setFocus(Qt::MouseFocusReason);
            edit->selectAll();
            return true;
        }
    return CSolidDlg::eventFilter(watched, event);
}

CDlgSweepSetup_FreqOffSet::CDlgSweepSetup_FreqOffSet(QWidget* parent) : CKeyTablePage(parent)
{
    SetKeyTable({
        KeyRow::Title(ControlId::Title, "Frequency Offset", [this] { OnTitleKey(); }),
        KeyRow::Action(ControlId::Edit, "Edit", KeyStyle::Command, [this] { OnEdit(); }),
        // The template's other keys have nothing to do.
        KeyRow::Hidden(ControlId::SweepSetupFreqOffSetFrequencyOffset, "Frequency Offset"),
        KeyRow::Hidden(ControlId::Port2, "Port2 >"),
        KeyRow::Hidden(ControlId::OffsetAdjust, "Offset Adjust >"),
    });
}

// Toggles the strip. The flag and the host's display change together, and the channels are
// arranged anew after either change.
void CDlgSweepSetup_FreqOffSet::OnEdit()
{
    CSoftKeyHost& host = SoftKeyHost();
    if (m_editorShown)
    {
        m_editorShown = 0;
        host.ShowFreqOffsetEditor(false);
    }
    else
    {
        m_editorShown = 1;
        host.ShowFreqOffsetEditor(true);
        if (g_editor)
            g_editor->setFocus();
    }
    host.ArrangeChannels();
}

// Goes back to the sweep setup page, or to the parent panel if that page does not exist, with the
// focus on its Frequency Offset key. The strip is closed whether or not it was open, so that it
// does not outlast its page.
void CDlgSweepSetup_FreqOffSet::OnTitleKey()
{
    CDlgSweepSetup* sweepSetup = Pages::Find<CDlgSweepSetup>();
    ShowPageAndFocus(sweepSetup ? sweepSetup : GetParentPanel(), int(ControlId::FrequencyOffset));
    SoftKeyHost().ShowFreqOffsetEditor(false);
    m_editorShown = 0;
    SoftKeyHost().ArrangeChannels();
    hide();
}
