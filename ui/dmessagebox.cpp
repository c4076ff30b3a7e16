/*
 * Builds a modal message box from a Windows-style type value and turns the pressed button back
 * into an answer code. The constructor asks Buttons for codes and labels, adds a push button for
 * each pair and stores the button with its code in m_answers. Show runs the box and looks the
 * clicked button up there, so the answer depends on the code and not on the label.
 */
#include "ui/dmessagebox.h"

#include <QAbstractButton>
#include <QMessageBox>
#include <QPushButton>

#include "core/stateinifile.h"
#include "platform/messagebox.h"
#include "ui/inputlockfilter.h"

std::vector<std::pair<int, std::string>> CdMessageBox::Buttons(const std::string& caption, unsigned type)
{
    using namespace platform;
    std::vector<int> ids;
    switch (type & kMbButtonMask)
    {
    case kMbOkCancel:
        ids = {kIdOk, kIdCancel};
        break;
    case kMbYesNoCancel:
        ids = {kIdYes, kIdNo, kIdCancel};
        break;
    case kMbYesNo:
        ids = {kIdYes, kIdNo};
        break;
    default:
        ids = {kIdOk};
        break;
    }
    // The caption alone marks this kind of box, so a caller has to pass exactly this resource
    // string.
    const bool rename = caption == CStateIniFile::LoadResString(StringId::ReplaceOrRename);
    std::vector<std::pair<int, std::string>> buttons;
    for (int id : ids)
    {
        // These are start values; the chain below replaces both Yes and No. A plain Yes/No box
        // ends up with kIdYes under the OK text and kIdNo under the EntryCancel text.
        std::string text = id == kIdOk ? "OK" : id == kIdCancel ? "Cancel" : id == kIdYes ? "Yes" : "No";
        if (rename && id == kIdYes)
            text = CStateIniFile::LoadResString(StringId::Replace);
        else if (rename && id == kIdNo)
            text = CStateIniFile::LoadResString(StringId::Rename);
        else if (rename && id == kIdCancel)
            text = CStateIniFile::LoadResString(StringId::EntryCancel);
        else if (id == kIdYes)
            text = CStateIniFile::LoadResString(StringId::OK);
        else if (id == kIdNo)
            text = CStateIniFile::LoadResString(StringId::EntryCancel);
        buttons.emplace_back(id, text);
    }
    return buttons;
}

CdMessageBox::CdMessageBox(const std::string& text, const std::string& caption, unsigned type,
                           QWidget* parent)
    : m_box(std::make_unique<QMessageBox>(parent)), m_type(type)
{
    using namespace platform;
    // A box that comes up while a remote client holds the front panel (the
    // takeover ends the ones open before) stays answerable: it is modal, and
    // until it goes the Local key below it is out of reach.
    m_box->setProperty(kRemoteLockExemptProperty, true);
    m_box->setWindowTitle(QString::fromStdString(caption));
    m_box->setText(QString::fromStdString(text));
    // Bits 4 to 7 choose the icon separately from the buttons: 0x30 gives the warning sign, and a
    // value outside these four sets no icon.
    if ((type & 0xF0) == 0x20)
        m_box->setIcon(QMessageBox::Question);
    else if ((type & 0xF0) == 0x30)
        m_box->setIcon(QMessageBox::Warning);
    else if ((type & 0xF0) == 0x10)
        m_box->setIcon(QMessageBox::Critical);
    else if ((type & 0xF0) == 0x40)
        m_box->setIcon(QMessageBox::Information);
    const int defaultId = DefaultButton(type);
    for (const auto& [id, label] : Buttons(caption, type))
    {
        const auto role = id == kIdYes || id == kIdOk ? QMessageBox::AcceptRole
                          : id == kIdNo               ? QMessageBox::NoRole
                                                      : QMessageBox::RejectRole;
        QPushButton* button = m_box->addButton(QString::fromStdString(label), role);
        m_answers.emplace_back(button, id);
        if (id == defaultId)
            m_box->setDefaultButton(button);
        // Only a Cancel button is named as the escape button; for a box without one Qt picks it by
        // its own rules.
        if (id == kIdCancel)
            m_box->setEscapeButton(button);
    }
}

CdMessageBox::~CdMessageBox() = default;

// Blocks in exec until the box closes, then maps the clicked button to its code; the switch
// answers when no stored button matches.
int CdMessageBox::Show()
{
    m_box->exec();
    QAbstractButton* clicked = m_box->clickedButton();
    for (const auto& [button, id] : m_answers)
        if (button == clicked)
            return id;
    // Closed from the title bar: the box's escape answer.
    using namespace platform;
    switch (m_type & kMbButtonMask)
    {
    case kMbOk:
        return kIdOk;
    case kMbYesNo:
        return kIdNo;
    default:
        return kIdCancel;
    }
}
