#pragma once

// The interface-language object of the main window. The interface is always
// English: the code is 1 whatever is asked.
class CLanguageRes
{
  public:
    CLanguageRes() = default;
    virtual ~CLanguageRes() = default;

    int GetLanguage() const { return m_languageCode; }
    // Codes 1 and 2 store 1; then the settings file gets the language.
    void SetLanguage(int code);
    // Writes key Language of [SysInfo]: "Chinese" for 2, "English" for 0 and
    // 1; returns the write result.
    int SaveLanguage();
    void FreeLanguageModule();

  private:
    bool m_resourceModuleSet = false;
    bool m_languageModuleHeld = false;
    int m_languageCode = 1;
};
