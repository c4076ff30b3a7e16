#include "app/orvixdlg.h"

#include <QCloseEvent>
#include <QCoreApplication>

#include "app/orvixapp.h"
#include "app/stateinifile.h"
#include "engine/instrumentvalues.h"
#include "platform/messagebox.h"
#include "remote/remotecontrol.h"

COrvixDlg::COrvixDlg(QWidget* parent) : QWidget(parent)
{
    // The window class other processes look the main window up by.
    setObjectName("OrvixMain");
}

COrvixDlg::~COrvixDlg()
{
    StopRemoteControl();
}

void COrvixDlg::StopRemoteControl()
{
    if (m_remoteControl)
        m_remoteControl->Stop();
}

bool COrvixDlg::Create()
{
    // The firmware version number comes from the version block that the
    // start-up connection read.
    DeriveFirmwareVersion();
    setWindowTitle(QString::fromStdString(theApp.m_strModel));
    resize(1024, 768);
    show();
    m_remoteControl = std::make_unique<CRemoteControl>();
    m_remoteControl->Start(theApp.m_nVxi11Option != 0);
    if (g_hInitOKEvent)
        g_hInitOKEvent->Set();
    return true;
}

bool COrvixDlg::ConfirmExit()
{
    const int answer = platform::MessageBox(CStateIniFile::LoadResString(114),
                                            CStateIniFile::LoadResString(113), platform::kMbYesNo);
    if (answer != platform::kIdYes)
        return false;
    m_exitConfirmed = true;
    QCoreApplication::quit();
    return true;
}

void COrvixDlg::closeEvent(QCloseEvent* event)
{
    if (m_exitConfirmed || ConfirmExit())
    {
        StopRemoteControl();
        event->accept();
    }
    else
        event->ignore();
}
