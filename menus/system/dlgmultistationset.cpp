/*
 * Lets the user assign channels to two stations, with the check boxes themselves as the only
 * store. A click gives the channel to one station and takes it from the other, Reset leaves it
 * with neither, and IsAssigned reads the boxes back, also while the dialog is hidden.
 */
#include "menus/system/dlgmultistationset.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

CDlgMultiStationSet::CDlgMultiStationSet(QWidget* parent) : QDialog(parent)
{
    setWindowTitle("Multi-Stations Setting");
    auto* layout = new QVBoxLayout(this);
    const char* titles[kStations] = {"Station.1  (Jig #1)", "Station.2  (Jig #2)"};
    for (int s = 0; s < kStations; ++s)
    {
        auto* group = new QGroupBox(titles[s], this);
        auto* row = new QHBoxLayout(group);
        for (int c = 0; c < kChannels; ++c)
        {
            auto* box = new QCheckBox(QString("Channel %1").arg(c + 1), group);
            // clicked comes from the user's press and not from setChecked, so the boxes
            // OnChannelBox and OnReset change do not call the handler again. With toggled, Reset
            // would tick the opposite station.
            connect(box, &QCheckBox::clicked, this, [this, s, c] { OnChannelBox(s, c); });
            row->addWidget(box);
            m_boxes[size_t(s)][size_t(c)] = box;
        }
        layout->addWidget(group);
    }
    auto* buttons = new QHBoxLayout;
    m_reset = new QPushButton("Reset", this);
    m_ok = new QPushButton("OK", this);
    m_ok->setDefault(true);
    buttons->addStretch();
    buttons->addWidget(m_reset);
    buttons->addWidget(m_ok);
    layout->addLayout(buttons);
    connect(m_reset, &QPushButton::clicked, this, &CDlgMultiStationSet::OnReset);
    // OK only hides: the boxes stay for the next showing.
    connect(m_ok, &QPushButton::clicked, this, &QWidget::hide);
}

CDlgMultiStationSet::~CDlgMultiStationSet() = default;

QCheckBox* CDlgMultiStationSet::Box(int station, int channel) const
{
    if (station < 0 || station >= kStations || channel < 0 || channel >= kChannels)
        return nullptr;
    return m_boxes[size_t(station)][size_t(channel)];
}

bool CDlgMultiStationSet::IsAssigned(int station, int channel) const
{
    const QCheckBox* box = Box(station, channel);
    return box && box->isChecked();
}

void CDlgMultiStationSet::OnChannelBox(int station, int channel)
{
    QCheckBox* box = Box(station, channel);
    // 1 - station swaps 0 and 1, so this works for exactly two stations. Unticking a channel at
    // one station ticks it at the other.
    QCheckBox* other = Box(1 - station, channel);
    if (!box || !other)
        return;
    // A click has already flipped the box; the other station follows it.
    other->setChecked(!box->isChecked());
}

void CDlgMultiStationSet::OnReset()
{
    for (auto& station : m_boxes)
        for (QCheckBox* box : station)
            box->setChecked(false);
}

void CDlgMultiStationSet::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Centres on the owner's window: its centre at (500, 400) less this dialog's own at (200, 100)
    // puts the corner at (300, 300).
    if (QWidget* owner = parentWidget())
        move(owner->window()->geometry().center() - rect().center());
}
