#include "core/languageres.h"

#include "core/appconfig.h"
#include "platform/profile.h"

void CLanguageRes::SetLanguage(int code)
{
    m_resourceModuleSet = true;
    // Only the English table is ever used; asking for Chinese keeps English.
    if (code == 1 || code == 2)
        m_languageCode = 1;
    SaveLanguage();
}

int CLanguageRes::SaveLanguage()
{
    const char* text = m_languageCode == 2 ? "Chinese" : "English";
    return platform::WriteProfileString("SysInfo", "Language", text, Config().SysConfigPath()) ? 1 : 0;
}

void CLanguageRes::FreeLanguageModule()
{
    m_resourceModuleSet = false;
    m_languageModuleHeld = false;
}
