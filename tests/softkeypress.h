#pragma once
// Soft-key presses as a user makes them, for tests of the pages and of the
// main window: the visible page's key by its control number, its title key,
// and typing into the numeric entry bar.
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <cctype>
#include <string>

#include "ui/basedlg.h"
#include "ui/dlginput.h"
#include "ui/softkeynav.h"
#include "ui/vkeys.h"

// Presses the visible page's key with that control number as the keyboard
// does: selection onto it, then Enter. False when the key is not a usable key
// of the visible page.
inline bool PressSoftKey(int controlId)
{
    CBaseDlg* page = CSoftKeyNav::Instance().GetActivePanel();
    if (!page)
        return false;
    for (int i = 0; i < page->GetItemCount(); ++i)
        if (page->GetItem(i)->GetControlId() == controlId)
        {
            if (!page->IsItemSelectable(i))
                return false;
            page->SetCurSel(i);
            CSoftKeyNav::Instance().DispatchKey(vk::Return);
            return true;
        }
    return false;
}

// The title key of the visible page.
inline void PressTitleKey()
{
    if (CBaseDlg* page = CSoftKeyNav::Instance().GetActivePanel())
        page->OnCommand(1194);
}

// Types into the entry bar: digits as key presses into its edit, '.', '-',
// unit letters (G, M, K, ...) and '\n' (Enter) as its keys.
inline void TypeIntoEntryBar(CDlgInput& bar, const std::string& text)
{
    for (char c : text)
    {
        if (c >= '0' && c <= '9')
        {
            QKeyEvent press(QEvent::KeyPress, Qt::Key_0 + (c - '0'), Qt::NoModifier, QString(QChar(c)));
            QApplication::sendEvent(&bar.Edit(), &press);
        }
        else if (c == '\n')
            bar.HandleKey(vk::Return);
        else
            bar.HandleKey(c == '.' ? vk::OemPeriod : c == '-' ? vk::OemMinus : std::toupper(c));
    }
}
