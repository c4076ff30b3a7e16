/*
 * Builds the password dialog and, on OK, carries a software update through from the password to
 * the start of the updater. OnOK is one straight chain in which a step that fails shows its
 * message and returns, so a later step can rely on the earlier ones. The password and the package
 * digest both come from the same settings file, while the media roots and the program folder come
 * from the menu host.
 */
#include "menus/system/dlgupdate.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <filesystem>

#include "menus/common/menuhost.h"
#include "menus/common/programlauncher.h"
#include "menus/system/updatepackage.h"
#include "platform/messagebox.h"
#include "platform/profile.h"

namespace
{
void Error(const std::string& text)
{
    platform::MessageBox(text, "Error", platform::kMbOk);
}
} // namespace

CDlgUpdate::CDlgUpdate(QWidget* parent) : QDialog(parent)
{
    setWindowTitle("Update");
    auto* outer = new QVBoxLayout(this);
    auto* group = new QGroupBox("Update", this);
    auto* inner = new QVBoxLayout(group);
    inner->addWidget(new QLabel("Please input password:", group));
    m_password = new QLineEdit(group);
    m_password->setEchoMode(QLineEdit::Password);
    inner->addWidget(m_password);
    outer->addWidget(group);
    auto* buttons = new QHBoxLayout;
    auto* ok = new QPushButton("OK", this);
    auto* cancel = new QPushButton("Cancel", this);
    ok->setDefault(true);
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    outer->addLayout(buttons);
    connect(ok, &QPushButton::clicked, this, &CDlgUpdate::OnOK);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // However the dialog closes (OK, Cancel, Esc, a takeover), the typed
    // password goes with it: the next one to open it finds the field empty.
    connect(this, &QDialog::finished, m_password, &QLineEdit::clear);
}

CDlgUpdate::~CDlgUpdate() = default;

void CDlgUpdate::OnOK()
{
    CMenuHost& host = MenuHost();
    const std::string settings = host.SysConfigPath();
    const std::string typed = m_password->text().toStdString();
    if (!CheckUpdatePassword(typed, platform::ReadProfileString("SysInfo", "UpdatePassword", "", settings)))
    {
        Error("Your password is incorrect !");
        m_password->clear();
        return;
    }
    // accept() closes the dialog but does not leave the function, so the search, the checks and
    // their messages run after the dialog has gone. A wrong password returns above this line and
    // keeps the dialog open for another try.
    accept();
    m_password->clear();

    const std::string folder = FindUpdateFolder(host.MediaRoots());
    if (folder.empty())
    {
        Error("Update package is not exist!");
        return;
    }
    // Nothing is written and nothing from the medium runs before the whole
    // package matches the digest of the settings.
    CUpdatePackage package;
    const std::string program = host.ProgramFolder();
    if (!package.Verify(folder, platform::ReadProfileString("SysInfo", "UpdateDigest", "", settings), program))
    {
        Error("Update failed!\n" + package.Reason());
        return;
    }
    // Verify has read the files into memory but written nothing, so any answer other than OK
    // leaves the program folder as it was.
    if (platform::MessageBox("Replace the updater?", "Error", platform::kMbOkCancel) != platform::kIdOk)
        return;
    if (!package.Install())
    {
        Error("Update failed!\n" + package.Reason());
        return;
    }
    const std::string updater = program + "/" + kUpdaterName;
    std::error_code ec;
    // With the error_code form a missing updater or a failed query gives false instead of
    // throwing, and the update ends with the file count below.
    if (std::filesystem::is_regular_file(updater, ec))
    {
        if (!LaunchProgram(updater, {}))
            Error("Update failed!\nThe updater could not be started.");
        return;
    }
    platform::MessageBox("Update installed: " + std::to_string(package.Files().size()) +
                             " files. They take effect when the program starts again.",
                         "Update", platform::kMbOk);
}
