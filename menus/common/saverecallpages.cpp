/*
 * Supplies the default state-name entry and picks the host by a dynamic_cast on every call, so a
 * host installed later is seen at once.
 */
#include "menus/common/saverecallpages.h"

#include "core/strings.h"
#include "menus/common/menuhost.h"

void CSaveRecallPagesHost::PromptStateName(int, std::function<void(const std::string&)> confirm)
{
    MenuHost().ShowStringInput(LoadResString(StringId::RenameStateButtonsName), std::move(confirm));
}

CSaveRecallPagesHost& SaveRecallPagesHost()
{
    static CSaveRecallPagesHost fallback;
    auto* host = dynamic_cast<CSaveRecallPagesHost*>(&SaveRecallHost());
    return host ? *host : fallback;
}
