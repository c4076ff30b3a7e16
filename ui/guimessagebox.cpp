#include "ui/guimessagebox.h"

#include <QApplication>

#include "core/uihandover.h"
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
    // Widgets live on the interface thread: a box a worker asks for is shown
    // there while the worker waits for its answer.
    int answer = platform::DefaultButton(type);
    RunOnThreadOfAndWait(
        QCoreApplication::instance(),
        [&]
        {
            CdMessageBox box(text, caption, type);
            answer = box.Show();
        },
        nullptr);
    return answer;
}
} // namespace

void InstallGuiMessageBox()
{
    platform::SetMessageBoxPresenter(ShowBox);
}
