#pragma once

// The example of a page written in the recipe of ui/keytablepage.h: a small
// marker page, the kind of page still to come. It is its key table and the
// handlers the rows name; the base creates, binds, pages and refreshes the
// keys. Its model is the few values it shows (a real page reads the active
// trace's markers through MenuTrace).

#include <string>

#include "core/siformat.h"
#include "menus/common/menuhost.h"
#include "ui/keytablepage.h"

struct MarkerExample
{
    int active = 1; // 1..4
    int referenceOn = 0;
    double stimulus = 1e9;
};

class CDlgMarkerExample : public CKeyTablePage
{
  public:
    enum Row
    {
        kMarker1,
        kMarker2,
        kMarker3,
        kMarker4,
        kSeparator,
        kReference,
        kStimulus,
        kSearch,
    };
    // The value kind of the marker entry.
    static constexpr int kStimulusKind = 43;

    CDlgMarkerExample(MarkerExample& model, CBaseDlg* searchPage, QWidget* parent = nullptr)
        : CKeyTablePage(parent), m_model(model), m_searchPage(searchPage)
    {
        // A radio group: one key per marker, the active one checked.
        auto marker = [this](int id, const char* caption, int n)
        {
            return KeyRow::Radio(id, caption, [this, n] { SelectMarker(n); })
                .Check([this, n] { return m_model.active == n; });
        };
        SetKeyTable({
            KeyRow::Title(1194, "Marker", [this] { OnTitleKey(); })
                .Style(KeyStyle::TitleValue)
                .Value([this] { return "Marker " + std::to_string(m_model.active); }),
            marker(1601, "Marker 1", 1),
            marker(1602, "Marker 2", 2),
            marker(1603, "Marker 3", 3),
            marker(1604, "Marker 4", 4),
            KeyRow::Separator(1283),
            // A two-state key: the click has flipped it when the handler reads it.
            KeyRow::Toggle(1605, "Ref Marker", [this] { m_model.referenceOn = Key(kReference).GetState(); })
                .State([this] { return m_model.referenceOn; }),
            // A value key: the entry bar opens on it and hands kind 43 back to the setter.
            KeyRow::Entry(
                1606, "Stimulus", kStimulusKind, [this] { OnStimulusKey(); },
                [this](double hz) { SetStimulus(hz); })
                .Value([this] { return StimulusText(); }),
            KeyRow::SubPage(1607, "Search", [this] { return m_searchPage; }).EnabledWithPage(),
        });
    }

  private:
    void OnTitleKey()
    {
        ShowPageAndFocus(GetParentPanel(), int(ControlId::Markers));
        hide();
    }
    void SelectMarker(int n)
    {
        m_model.active = n;
        RefreshKeys();
    }
    void OnStimulusKey()
    {
        OpenValueEntry(Key(kStimulus), "Marker Stimulus", kStimulusKind, 1e6, 8.5e9, 1, 5, m_model.stimulus);
    }
    void SetStimulus(double hz)
    {
        m_model.stimulus = hz;
        RefreshRow(kStimulus);
    }
    std::string StimulusText() const
    {
        std::string prefix, text;
        FormatSIValue(m_model.stimulus, prefix, text);
        return text + "Hz";
    }

    MarkerExample& m_model;
    CBaseDlg* m_searchPage;
};
