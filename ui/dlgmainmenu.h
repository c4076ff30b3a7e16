#pragma once

#include <array>
#include <string>

#include "ui/basedlg.h"
#include "ui/softkeyhost.h"

// String number of the Format key's value for a trace format, given by its
// long name or its remote short name ("Smith(R+jX)" or "SMIT" -> 153
// "R + jX"); 0 for any other text.
unsigned MainMenuFormatTextId(const std::string& format);

// The root page: the only page visible at start-up and the one every menu
// returns to. Keys are addressed by index (mainkey:: in softkeynav.h).
class CDlgMainMenu : public CBaseDlg
{
    Q_OBJECT

  public:
    static constexpr int kKeyCount = 15;

    explicit CDlgMainMenu(QWidget* parent = nullptr);

    void SetCaptions();
    void RefreshKeys() override;
    void ResetSelection();
    void Reset() { ResetSelection(); }

    CSkinBtn& TitleKey() { return m_title; }
    CSkinBtn& Key(int i) { return m_keys[size_t(i)]; }

    void OnMeasurement();
    void OnTitleKey();

  private:
    void Open(PanelId page);

    CSkinBtn m_title;
    std::array<CSkinBtn, kKeyCount> m_keys;
};
