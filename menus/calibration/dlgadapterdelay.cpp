/*
 * Lets the user enter one adapter delay per port pair and writes the accepted values to the
 * channel. The constructor lays out the enabled rows from the channel's delays; OnOk reads them
 * all back and stores them only when every one passes. Edits hold nanoseconds and the channel
 * seconds, converted on the way in and out. The channel is held by reference, so it must outlive
 * the dialog.
 */
#include "menus/calibration/dlgadapterdelay.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <cmath>
#include <mutex>

#include "model/channel.h"

namespace
{
constexpr const char* kPairNames[] = {"1-2", "1-3", "1-4", "2-3", "2-4", "3-4"};

QString NsText(double seconds)
{
    // Twelve significant digits without trailing zeros: 1.5e-10 s shows as 0.15. OK stores a row
    // from its text even when untouched, so finer digits are lost.
    return QString::number(seconds * 1e9, 'g', 12);
}
} // namespace

CDlgCalibration_Calibrate_FullMorePortCal_ThruTime::CDlgCalibration_Calibrate_FullMorePortCal_ThruTime(
    CChannel& channel, const std::array<bool, kRows>& enabled, QWidget* parent)
    : QDialog(parent), m_channel(channel), m_enabled(enabled)
{
    setWindowTitle("Specify delay for ADAPTER between two port");
    setModal(true);
    int shown = 0;
    for (bool on : m_enabled)
        shown += on ? 1 : 0;
    setFixedSize(400, 120 + 35 * shown);
    int y = 20;
    for (int i = 0; i < kRows; ++i)
    {
        // Hidden rows get their widgets too, so Edit and Label return a real widget for each row
        // index.
        m_labels[size_t(i)] = new QLabel(QString("Adapter delay port %1:").arg(kPairNames[i]), this);
        m_edits[size_t(i)] = new QLineEdit(this);
        m_units[size_t(i)] = new QLabel("nsec", this);
        const bool on = m_enabled[size_t(i)];
        for (QWidget* w : {static_cast<QWidget*>(m_labels[size_t(i)]), static_cast<QWidget*>(m_edits[size_t(i)]),
                           static_cast<QWidget*>(m_units[size_t(i)])})
        {
            w->setEnabled(on);
            w->setVisible(on);
        }
        // A hidden row leaves y alone, so the shown rows close up without gaps.
        if (!on)
            continue;
        m_labels[size_t(i)]->setGeometry(30, y + 2, 180, 30);
        m_edits[size_t(i)]->setGeometry(215, y, 100, 30);
        m_units[size_t(i)]->setGeometry(320, y + 2, 35, 30);
        m_edits[size_t(i)]->setText(NsText(m_channel.GetThruTime(i)));
        y += 35;
    }
    m_ok = new QPushButton("OK", this);
    m_ok->setGeometry(95, y + 5, 100, 40);
    m_ok->setDefault(true);
    m_cancel = new QPushButton("Cancel", this);
    m_cancel->setGeometry(210, y + 5, 100, 40);
    connect(m_ok, &QPushButton::clicked, this, [this] { OnOk(); });
    // Cancel, Esc and the close box store nothing: the channel's delays stay
    // as they were before the dialog opened, whatever the edits hold.
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
}

void CDlgCalibration_Calibrate_FullMorePortCal_ThruTime::OnOk()
{
    // Every shown edit is read first: one refused text changes nothing.
    std::array<double, kRows> ns{};
    for (int i = 0; i < kRows; ++i)
    {
        if (!m_enabled[size_t(i)])
            continue;
        bool ok = false;
        ns[size_t(i)] = m_edits[size_t(i)]->text().trimmed().toDouble(&ok);
        QLineEdit* edit = m_edits[size_t(i)];
        if (!ok || !std::isfinite(ns[size_t(i)]) || std::abs(ns[size_t(i)]) > kMaxDelayNs)
        {
            // The dialog stays open on the refused text, marked.
            edit->setStyleSheet("background-color: #ffc0c0;");
            edit->setToolTip(QString("A delay from -%1 to %1 nsec").arg(kMaxDelayNs));
            edit->setFocus();
            edit->selectAll();
            return;
        }
        edit->setStyleSheet(QString());
    }
    {
        // The inner scope releases the channel's lock before accept() closes the dialog.
        std::lock_guard lock(m_channel.GetCritSect());
        for (int i = 0; i < kRows; ++i)
            if (m_enabled[size_t(i)])
                m_channel.SetThruTime(i, ns[size_t(i)] / 1e9);
    }
    accept();
}
