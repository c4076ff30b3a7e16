/*
 * Lets platform message boxes appear as Qt dialogs once InstallGuiMessageBox has registered
 * ShowBox. Without a QApplication, or on the offscreen or minimal platform, ShowBox answers
 * nullopt instead of opening a box nobody could close.
 */
#include "app/services/guimessagebox.h"

#include <QApplication>

#include "platform/messagebox.h"
#include "ui/dmessagebox.h"

namespace
{
bool HasDisplay()
{
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return false;
    const QString name = QGuiApplication::platformName();
    return name != "offscreen" && name != "minimal";
}

std::optional<int> ShowBox(const std::string& text, const std::string& caption, unsigned type)
{
    if (!HasDisplay())
        return std::nullopt;
    CdMessageBox box(text, caption, type);
    return box.Show();
}
} // namespace

void InstallGuiMessageBox()
{
    platform::SetMessageBoxPresenter(ShowBox);
}
