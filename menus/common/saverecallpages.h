#pragma once

// What only the Save/Recall pages ask of the main window beside the save and
// recall host (ops/saverecallhost.h): the state-name entry and the port
// panels. The installed save/recall host answers when it is one of these;
// otherwise a default object does (the menu host's text entry, no panel).

#include <functional>
#include <string>

#include "ops/saverecallhost.h"

class CBaseDlg;

class CSaveRecallPagesHost : public CSaveRecallHost
{
  public:
    // The text-entry panel in its state-name mode for slot 1..10, opened on
    // the slot's name; confirm gets the text the user confirmed. By default
    // the menu host's text entry.
    virtual void PromptStateName(int slot, std::function<void(const std::string&)> confirm);

    // The one-, two- or three-port question panel (ports 1..3) answering to
    // target, opened on the entry it holds.
    virtual void ShowPortPanel(int /*ports*/, const std::string& /*title*/, CBaseDlg* /*target*/,
                               int /*entry*/)
    {
    }
};

// The installed save/recall host when it has the pages' part, else the
// default one.
CSaveRecallPagesHost& SaveRecallPagesHost();
