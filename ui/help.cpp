/*
 * Shows the software and firmware versions in a box that stays where it opened, and finds or
 * closes such boxes by window title. showEvent records the position the box was given, and
 * moveEvent compares against that record to undo a drag. The free functions at the end keep no
 * pointer to a box; they search the visible top-level windows, so a box is found only while its
 * title equals the Help string or g_AboutBoxTitle.
 */
#include "ui/help.h"

#include <QApplication>
#include <QGridLayout>
#include <QLabel>
#include <QMoveEvent>
#include <QPushButton>
#include <QStyle>

#include "core/stateinifile.h"
#include "device/versionblock.h"
#include "model/instrumentvalues.h"

const char* const kSoftwareVersion = "V1.1.3.15";
std::string g_AboutBoxTitle;

std::string CHelp::VersionLine(const std::string& firmware)
{
    return std::string(kSoftwareVersion) + "\t  FW:" + firmware;
}

CHelp::CHelp(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QString::fromStdString(CStateIniFile::LoadResString(StringId::Help)));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    auto* layout = new QGridLayout(this);
    auto* icon = new QLabel(this);
    icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(32, 32));
    m_version = new QLabel(QString::fromStdString(VersionLine(VersionField(2))), this);
    m_version->setTextFormat(Qt::PlainText);
    auto* support = new QLabel(tr("Technical support: see the documentation of the instrument"), this);
    m_company =
        new QLabel(QString::fromStdString(CStateIniFile::LoadResString(StringId::NorvaneTechnologies)), this);
    m_ok = new QPushButton(QString::fromStdString(CStateIniFile::LoadResString(StringId::OK)), this);
    m_ok->setDefault(true);
    connect(m_ok, &QPushButton::clicked, this, &QDialog::accept);
    layout->addWidget(icon, 0, 0, 3, 1, Qt::AlignTop);
    layout->addWidget(m_version, 0, 1);
    layout->addWidget(support, 1, 1);
    layout->addWidget(m_company, 2, 1);
    layout->addWidget(m_ok, 3, 1, Qt::AlignRight);
    // The layout holds the dialog at its size hint, which rules out resizing by the user.
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

void CHelp::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    m_placed = pos();
    // Moves before the first show are the initial placement and must pass, so the guard is set
    // only here.
    m_isPlaced = true;
}

void CHelp::moveEvent(QMoveEvent* event)
{
    // Dragging by the caption leaves the box where it is.
    if (m_isPlaced && event->spontaneous() && pos() != m_placed)
    {
        // The move event this causes reports m_placed again, so the test above fails and the
        // correction does not repeat.
        move(m_placed);
        return;
    }
    QDialog::moveEvent(event);
}

namespace
{
QWidget* FindOpenBox(bool aboutToo)
{
    const QString help = QString::fromStdString(CStateIniFile::LoadResString(StringId::Help));
    const QString about = QString::fromStdString(g_AboutBoxTitle);
    for (QWidget* w : QApplication::topLevelWidgets())
    {
        if (!w->isVisible())
            continue;
        // An empty About title would match a visible window that has no title, hence the isEmpty
        // test.
        if (w->windowTitle() == help || (aboutToo && !about.isEmpty() && w->windowTitle() == about))
            return w;
    }
    return nullptr;
}
} // namespace

bool IsHelpBoxOpen()
{
    return FindOpenBox(false) != nullptr;
}

bool CloseOpenAboutBox()
{
    if (QWidget* box = FindOpenBox(true))
    {
        box->close();
        return true;
    }
    return false;
}
