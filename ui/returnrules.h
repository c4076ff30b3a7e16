#pragma once

#include <functional>
#include <optional>
#include <vector>

class CBaseDlg;
class CSkinBtn;

// Question panels (port choices, confirmation) answer to the page that opened
// them, their return panel; what an answer writes and which key gets the
// focus back depends on the kind of that page. The pages register a rule for
// themselves; a page without a rule is only shown again.
using PanelMatch = std::function<bool(const CBaseDlg*)>;

// Matches every panel of the class Page (and classes derived from it).
template <class Page> PanelMatch IsPanelOf()
{
    return [](const CBaseDlg* panel) { return dynamic_cast<const Page*>(panel) != nullptr; };
}
// Matches one page instance.
inline PanelMatch IsPanel(const CBaseDlg* page)
{
    return [page](const CBaseDlg* panel) { return panel == page; };
}

struct PortReturnRule
{
    PanelMatch matches;
    // Stores the chosen entry where the page keeps it (may be empty).
    std::function<void(CBaseDlg& page, int entry)> write;
    // The page's key focused when the panel returns (0: none).
    int focusId = 0;
    // The one-port selector's "All" key: shown, hidden, or left as it is.
    std::optional<bool> showAllKey;
};

template <class Rule> class CReturnRules
{
  public:
    void Add(Rule rule) { m_rules.push_back(std::move(rule)); }
    void Clear() { m_rules.clear(); }
    // The first rule whose page matches; null for none or a null page.
    const Rule* Find(const CBaseDlg* page) const
    {
        if (!page)
            return nullptr;
        for (const Rule& rule : m_rules)
            if (rule.matches && rule.matches(page))
                return &rule;
        return nullptr;
    }

  private:
    std::vector<Rule> m_rules;
};

// The key of a page with that control number (null when it has none).
CSkinBtn* FindPageKey(CBaseDlg* page, int controlId);
// Makes that key the page's current key and gives it the focus.
void FocusPageKey(CBaseDlg* page, int controlId);
