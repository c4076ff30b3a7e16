/*
 * Builds a wave parameter name from a numerator, a denominator and a source port, and gives it to
 * the active trace. The lists are filled from the instrument's port count, a change of either wave
 * list decides whether Apply is enabled, and Apply composes the name, checks that the receivers
 * measure it and passes it to CDlgMeasurement. The dialog closes only after that check succeeds,
 * so a refused choice can be corrected in place.
 */
#include "menus/response/dlgmeasmentwaves.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>

#include "core/utils.h"
#include "menus/response/dlgmeasurement.h"
#include "model/instrumentvalues.h"
#include "platform/messagebox.h"

namespace
{
constexpr const char* kNotMeasuredText = "The receivers do not measure this wave with this source port.";

// For 2 ports the order is a1, b1, a2, b2.
QStringList Waves(int ports)
{
    QStringList waves;
    for (int p = 1; p <= ports; ++p)
        waves << QString("a%1").arg(p) << QString("b%1").arg(p);
    return waves;
}

bool Contains(const std::string& text, const char* part)
{
    return text.find(part) != std::string::npos;
}
} // namespace

CDlgMeasment_Waves::CDlgMeasment_Waves(QWidget* parent) : QDialog(parent)
{
    setWindowTitle("Waves");
    setModal(true);
    m_numerator = new QComboBox(this);
    m_denominator = new QComboBox(this);
    m_source = new QComboBox(this);
    m_apply = new QPushButton("Apply", this);
    auto* cancel = new QPushButton("Cancel", this);
    m_apply->setDefault(true);

    auto* grid = new QGridLayout(this);
    grid->addWidget(new QLabel("Numerator", this), 0, 0);
    grid->addWidget(new QLabel("Denominator", this), 0, 2);
    grid->addWidget(new QLabel("Source Port", this), 0, 3);
    grid->addWidget(m_numerator, 1, 0);
    grid->addWidget(new QLabel("/", this), 1, 1);
    grid->addWidget(m_denominator, 1, 2);
    grid->addWidget(m_source, 1, 3);
    grid->addWidget(m_apply, 2, 2);
    grid->addWidget(cancel, 2, 3);

    // All four widgets must exist by now, because ListWaves fills the lists and also updates the
    // Apply button.
    ListWaves();
    connect(m_numerator, &QComboBox::currentIndexChanged, this, [this] { OnSelectionChange(); });
    connect(m_denominator, &QComboBox::currentIndexChanged, this, [this] { OnSelectionChange(); });
    connect(m_apply, &QPushButton::clicked, this, [this] { OnApply(); });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    OnSelectionChange();
}

void CDlgMeasment_Waves::ListWaves()
{
    // Counts other than 2 and 4 are treated as 0, which leaves the lists empty and Apply disabled.
    // As 0 differs from the initial -1, the first call always gets past the comparison below.
    const int ports = Instrument().portCount == 2 || Instrument().portCount == 4 ? Instrument().portCount : 0;
    if (ports == m_listedPorts)
        return;
    m_listedPorts = ports;
    for (QComboBox* list : {m_numerator, m_denominator, m_source})
        list->clear();
    if (ports)
    {
        m_numerator->addItems(Waves(ports));
        m_denominator->addItem("1");
        m_denominator->addItems(Waves(ports));
        m_source->addItem("NONE");
        for (int p = 1; p <= ports; ++p)
            m_source->addItem(QString("Port%1").arg(p));
        // NONE sorts before the Port entries, so it stays the first and preselected source.
        m_source->model()->sort(0);
        for (QComboBox* list : {m_numerator, m_denominator, m_source})
            list->setCurrentIndex(0);
    }
    // Needed when the lists end up empty as well, so that Apply does not stay enabled from an
    // earlier selection.
    OnSelectionChange();
}

void CDlgMeasment_Waves::showEvent(QShowEvent* event)
{
    ListWaves();
    QDialog::showEvent(event);
}

// The match is case-sensitive. "b2" over "a1" or over "1" passes, "b2" over "R1" fails, and "A"
// over "B" passes because neither is a wave. An empty numerator with an empty denominator fails.
bool CDlgMeasment_Waves::CanApply(const std::string& numerator, const std::string& denominator)
{
    const bool wave = Contains(numerator, "a") || Contains(numerator, "b");
    for (const char* receiver : {"A", "B", "C", "D", "R1", "R2", "R3", "R4"})
        if (Contains(denominator, receiver))
            return !wave;
    return wave;
}

// "b2", "a1" and "Port1" give "b2/a1,1"; "b2", "1" and "NONE" give "b2,0", since a denominator of
// 1 is dropped.
std::string CDlgMeasment_Waves::ParameterName(const std::string& numerator, const std::string& denominator,
                                              const std::string& sourcePort)
{
    const char last = sourcePort.empty() ? '0' : sourcePort.back();
    // Just the last character is read, so port numbers are limited to one digit; text that does
    // not end in a digit counts as port 0.
    const int port = sourcePort == "NONE" || last < '0' || last > '9' ? 0 : last - '0';
    const std::string suffix = "," + std::to_string(port);
    return denominator == "1" ? numerator + suffix : numerator + "/" + denominator + suffix;
}

void CDlgMeasment_Waves::OnSelectionChange()
{
    m_apply->setEnabled(CanApply(m_numerator->currentText().toStdString(), m_denominator->currentText().toStdString()));
}

void CDlgMeasment_Waves::OnApply()
{
    // An empty list has the current index -1, so nothing is applied while no ports are listed.
    if (m_numerator->currentIndex() < 0 || m_denominator->currentIndex() < 0 || m_source->currentIndex() < 0)
        return;
    const std::string name =
        ParameterName(m_numerator->currentText().toStdString(), m_denominator->currentText().toStdString(),
                      m_source->currentText().toStdString());
    // A wave no receiver sees under that source (or without one), or a ratio
    // that is not an S-parameter, would leave the trace without data.
    if (CUtils::MeasuredWaveName(name).empty())
    {
        platform::MessageBox(kNotMeasuredText, "", platform::kMbOk);
        return;
    }
    CDlgMeasurement::SetTraceParameter(name, -1, -1);
    accept();
}
