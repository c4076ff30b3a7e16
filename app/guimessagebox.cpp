/*
 * Shows the platform layer's message boxes as Qt boxes. InstallGuiMessageBox() registers
 * ShowBox(), which turns the type bits into Qt buttons, waits for the answer and maps it back to a
 * platform id. With no usable display it returns no value instead of an answer.
 */
#include "app/guimessagebox.h"

#include <QApplication>
#include <QMessageBox>

#include "platform/messagebox.h"

namespace
{
// Widgets need a QApplication, so a plain QCoreApplication does not count. On the offscreen and
// minimal platforms nobody could answer, and exec() would wait forever.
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
    QMessageBox box(QMessageBox::NoIcon, QString::fromStdString(caption), QString::fromStdString(text));
    QMessageBox::StandardButtons buttons;
    switch (type & platform::kMbButtonMask)
    {
    case platform::kMbOkCancel:
        buttons = QMessageBox::Ok | QMessageBox::Cancel;
        break;
    case platform::kMbYesNoCancel:
        buttons = QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
        break;
    case platform::kMbYesNo:
        buttons = QMessageBox::Yes | QMessageBox::No;
        break;
    // Any other button set gets a lone OK.
    default:
        buttons = QMessageBox::Ok;
        break;
    }
    box.setStandardButtons(buttons);
    switch (platform::DefaultButton(type))
    {
    case platform::kIdCancel:
        box.setDefaultButton(QMessageBox::Cancel);
        break;
    case platform::kIdYes:
        box.setDefaultButton(QMessageBox::Yes);
        break;
    case platform::kIdNo:
        box.setDefaultButton(QMessageBox::No);
        break;
    default:
        box.setDefaultButton(QMessageBox::Ok);
        break;
    }
    switch (box.exec())
    {
    case QMessageBox::Cancel:
        return platform::kIdCancel;
    case QMessageBox::Yes:
        return platform::kIdYes;
    case QMessageBox::No:
        return platform::kIdNo;
    case QMessageBox::Ok:
        return platform::kIdOk;
    default:
        // Closed from the title bar: the box's escape answer.
        return (type & platform::kMbButtonMask) == platform::kMbYesNo ? platform::kIdNo : platform::kIdCancel;
    }
}
} // namespace

// May run before the QApplication exists, since ShowBox() looks for it on each call.
void InstallGuiMessageBox()
{
    platform::SetMessageBoxPresenter(ShowBox);
}
