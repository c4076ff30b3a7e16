#pragma once

// A bare panel for the framework's own tests: keys of any styles bound one by
// one on CBaseDlg, a title key that leads back to the parent page, and
// RefreshKeys bringing the keys up to date. Menu pages are key tables
// (ui/keytablepage.h; markerexamplepage.h is the example).

#include <array>
#include <string>
#include <vector>

#include "core/strings.h"
#include "ui/basedlg.h"
#include "ui/softkeyhost.h"

class CDlgExample : public CBaseDlg
{
  public:
    static constexpr int kMaxKeys = 16;

    // styles: one entry per key, in navigation order (14 is a separator).
    explicit CDlgExample(std::vector<int> styles = {5, 8, 14, 13, 9}, QWidget* parent = nullptr)
        : CBaseDlg(parent)
    {
        BindTitleKey(m_title, 1194, [this] { OnTitle(); });
        m_title.SetCaption(LoadResString(128));
        for (size_t i = 0; i < styles.size() && i < m_keys.size(); ++i)
        {
            const int id = 2000 + int(i);
            std::function<void()> handler;
            if (styles[i] != kSeparatorStyle)
                handler = [this, i] { pressed.push_back(int(i)); };
            BindKey(m_keys[i], id, styles[i], std::move(handler));
            m_keys[i].SetCaption("Key " + std::to_string(i));
        }
    }

    void RefreshKeys() override
    {
        ++refreshCount;
        if (GetItemCount() > 1 && GetItemStyle(1) == 8)
            m_keys[1].SetValueText(value);
    }

    CSkinBtn& Key(int i) { return m_keys[size_t(i)]; }
    CSkinBtn& Title() { return m_title; }

    std::vector<int> pressed;
    int refreshCount = 0;
    std::string value = "1 GHz";

  private:
    void OnTitle()
    {
        if (CBaseDlg* parent = GetParentPanel())
        {
            SoftKeyHost().ShowMenuPanel(parent);
            hide();
        }
    }

    CSkinBtn m_title;
    std::array<CSkinBtn, kMaxKeys> m_keys;
};
