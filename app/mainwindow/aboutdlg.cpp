/*
 * Builds the About box at a fixed size and fills it from the configuration, the version fields and
 * the string resources. The constructor also puts the box's title into two globals,
 * InstrumentTitleBase and g_AboutBoxTitle; the destructor restores only the first, so the box's
 * lifetime decides how long the main title base is replaced.
 */
#include "app/mainwindow/aboutdlg.h"

#include <QLabel>
#include <QPushButton>
#include <QStyle>

#include "core/appconfig.h"
#include "core/globals.h"
#include "core/stateinifile.h"
#include "device/versionblock.h"
#include "model/instrumentvalues.h"
#include "ui/help.h"

std::string CAboutDlg::VersionLine(const std::string& firmware)
{
    return std::string(kSoftwareVersion) + "\t   FW:" + firmware;
}

CAboutDlg::CAboutDlg(QWidget* owner) : QDialog(owner)
{
    setObjectName("AboutBox");
    // Neither moved nor resized with the mouse.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    m_icon = new QLabel(this);
    m_icon->setPixmap(style()->standardIcon(QStyle::SP_ComputerIcon).pixmap(32, 32));
    m_icon->setGeometry(10, 10, 32, 32);
    m_maker = new QLabel(this);
    m_version = new QLabel(this);
    m_serial = new QLabel(this);
    m_fixed = new QLabel(this);
    QLabel* rows[] = {m_maker, m_version, m_serial, m_fixed};
    // Rows start 25 pixels apart, at 5, 30, 55 and 80.
    for (int i = 0; i < 4; ++i)
        rows[i]->setGeometry(47, 5 + 25 * i, 363, 20);
    m_ok = new QPushButton(this);
    m_ok->setGeometry(283, 5 + 25 * 3 + 30, 80, 30);
    m_ok->setDefault(true);
    connect(m_ok, &QPushButton::clicked, this, &QDialog::accept);
    // The button starts at 5 + 75 + 30 = 110 and is 30 high; 10 more below it make 150.
    setFixedSize(420, 5 + 25 * 3 + 30 + 30 + 10);

    // Tabs show as a run of blanks on a label; the instrument's text is
    // never taken for markup.
    m_version->setTextFormat(Qt::PlainText);
    m_version->setText(QString::fromStdString(VersionLine(VersionField(2))).replace('\t', "    "));
    m_serial->setText(QString::fromStdString("SN: " + Config().m_strSerialNumber));
    m_fixed->setText(QString::fromStdString(Config().m_strModel + " " +
                                            CStateIniFile::LoadResString(StringId::NetworkAnalyzer)));
    const std::string title = CStateIniFile::LoadResString(StringId::AboutBoxTitle) + Config().m_strModel;
    setWindowTitle(QString::fromStdString(title));
    // Has to be saved before the next line overwrites it, as the destructor puts it back.
    m_previousTitleBase = InstrumentTitleBase;
    InstrumentTitleBase = title;
    // The key dispatcher closes the open box by this title.
    g_AboutBoxTitle = title;
    m_maker->setText(QString::fromStdString(CStateIniFile::LoadResString(StringId::NorvaneTechnologies)));
    m_ok->setText(QString::fromStdString(CStateIniFile::LoadResString(StringId::OK)));
    // Needs the final size set above. For the 420 by 150 box, rect().center() is (209, 74), so an
    // owner centred at (500, 400) puts the corner at (291, 326).
    if (owner)
        move(owner->geometry().center() - rect().center());
}

CAboutDlg::~CAboutDlg()
{
    InstrumentTitleBase = m_previousTitleBase;
}
