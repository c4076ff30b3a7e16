#include "menus/calibration/dlgcalsubcal.h"

#include <cstdio>

#include "calibration/calkit.h"
#include "core/strings.h"
#include "menus/calibration/calwizardpage.h"
#include "menus/common/menuhost.h"
#include "model/channel.h"

namespace
{
bool IsSubClassKind(int kind)
{
    return kind >= kCalKindOpen && kind <= kCalKindThru;
}

// Whether a kit standard of `type` belongs to the kind.
bool OfKind(int kind, int type)
{
    if (kind == kCalKindThru)
        return type == CCalKit::kTypeThru || type == CCalKit::kTypeUnknownThru;
    return type == kind - 1;
}

const CCalKit* ActiveKit()
{
    const CChannel* c = MenuChannel(-1);
    return c ? MenuHost().GetCalKit(c->GetCalKitIndex()) : nullptr;
}
} // namespace

CDlgCalibration_SubCal::CDlgCalibration_SubCal(QWidget* parent) : CKeyTablePage(parent)
{
    std::vector<KeyRow> rows;
    rows.push_back(KeyRow::Title(ControlId::Title, StringId::StandardOpen, [this] { OnTitle(); })
                       .Style(KeyStyle::TitleValue)
                       .Value(
                           []() -> KeyText
                           {
                               const CCalKit* kit = ActiveKit();
                               return kit ? kit->GetName() : std::string("85054D");
                           }));
    for (int l = 0; l < kKeys; ++l)
    {
        static char captions[kKeys][16];
        std::snprintf(captions[l], sizeof captions[l], "SubClass %d", l + 1);
        rows.push_back(KeyRow::Action(ControlIdAt(ControlId::SubClassFirst, l), captions[l],
                                      KeyStyle::RadioValue, [this, l] { OnSubClass(l); })
                           // A key beyond the kit's standards of the kind is out of
                           // sight and out of the navigation.
                           .Enabled(
                               [this, l]
                               {
                                   const CChannel* c = MenuChannel(-1);
                                   return c && l < ShownKeyCount() && !m_channelBusy &&
                                          CCalWizardPage::StandardPortsPresent(m_request.kind,
                                                                               m_request.portOrPair);
                               }));
    }
    SetKeyTable(std::move(rows));
}

int CDlgCalibration_SubCal::ShownKeyCount() const
{
    const CCalKit* kit = ActiveKit();
    const int kind = m_request.kind;
    return kit && IsSubClassKind(kind) ? std::min(kit->m_nClassKindCount[size_t(kind - 1)], kKeys) : 0;
}

void CDlgCalibration_SubCal::OnRequest(const SubCalRequest& request, CCalWizardPage* page, int keyId)
{
    m_request = request;
    m_return = page;
    m_returnKey = keyId;
    RefreshKeys();
    // The page opens on the standard of the kind chosen last (the first one
    // at first), not on the key left current by another kind.
    const int l = IsSubClassKind(request.kind) ? m_chosen[request.kind - 1] : 0;
    SetCurSel(l >= 0 && l < ShownKeyCount() ? l : 0);
}

int CDlgCalibration_SubCal::ChosenSubClass(int kind) const
{
    return IsSubClassKind(kind) ? m_chosen[kind - 1] : 0;
}

int CDlgCalibration_SubCal::StandardOf(int subClass) const
{
    const CCalKit* kit = ActiveKit();
    if (!kit || subClass < 0)
        return -1;
    int seen = 0;
    for (int i = 0; i < kit->GetStandardCount(); ++i)
        if (OfKind(m_request.kind, kit->GetStandardType(i)) && seen++ == subClass)
            return i;
    return -1;
}

void CDlgCalibration_SubCal::RefreshKeys()
{
    // The worker frees the channel whenever its standard ends, also halfway
    // through this refresh: the keys and the end of the measurement go by
    // one look at it, else the first key could grey while the second stays
    // usable and take the selection for good.
    const CChannel* c = MenuChannel(-1);
    m_channelBusy = c && CCalWizardPage::IsChannelMeasuring(c->GetChannelIndex());
    RefreshMarks();
    FollowMeasurement();
}

void CDlgCalibration_SubCal::RefreshMarks()
{
    CKeyTablePage::RefreshKeys();
    const CCalKit* kit = ActiveKit();
    const int kind = m_request.kind;
    // Titled with the standard asked for.
    static const unsigned kTitles[] = {202, 203, 204, 201};
    if (IsSubClassKind(kind))
        TitleKey().SetCaption(LoadResString(kTitles[kind - 1]));
    const int n = ShownKeyCount();
    static const unsigned kCaptions[] = {828, 829, 830, 831};
    for (int l = 0; l < kKeys; ++l)
    {
        CSkinBtn& key = Key(l);
        key.setVisible(l < n);
        if (l >= n)
            continue;
        char caption[64];
        std::snprintf(caption, sizeof caption, LoadResString(kCaptions[kind - 1]).c_str(), l + 1);
        key.SetCaption(caption);
        const int standard = StandardOf(l);
        key.SetValueText(standard >= 0 ? kit->GetStandardLabel(standard) : std::string(caption));
        key.SetCheck(0);
    }
    // The mark: the key that names the standard the channel measured for the
    // request.
    const CChannel* c = MenuChannel(-1);
    if (!c || n == 0)
        return;
    const bool reflection = kind <= kCalKindLoad;
    const int index = reflection ? m_request.portOrPair - 1 : m_request.portOrPair;
    if (index < 0 || index >= (reflection ? CChannel::kPorts : CChannel::kPaths) ||
        !c->GetStandardMeasured(kind, index))
        return;
    const int entry = reflection ? 3 * index + (kind - kCalKindOpen) : 12 + index;
    const int used = c->GetStandardIndexTable()[size_t(entry)];
    int chosen = 0;
    while (chosen < n && StandardOf(chosen) != used)
        ++chosen;
    if (chosen < n)
    {
        m_chosen[kind - 1] = chosen;
        Key(chosen).SetCheck(1);
    }
}

void CDlgCalibration_SubCal::FollowMeasurement()
{
    const bool ended = m_measuring && !m_channelBusy;
    m_measuring = m_channelBusy;
    // The keys were disabled while the standard was measured, which moved the
    // selection off the key pressed: it comes back to that key.
    const int l = IsSubClassKind(m_request.kind) ? m_chosen[m_request.kind - 1] : -1;
    if (ended && l >= 0 && l < ShownKeyCount() && IsItemSelectable(l))
    {
        SetCurSel(l);
        if (isVisible())
            SetFocusItem(l);
    }
}

void CDlgCalibration_SubCal::OnSubClass(int subClass)
{
    if (!IsSubClassKind(m_request.kind))
        return;
    m_chosen[m_request.kind - 1] = subClass;
    if (m_return && m_return->StartStandard(m_request.kind, m_request.portOrPair, subClass))
        RefreshKeys();
}

void CDlgCalibration_SubCal::OnTitle()
{
    if (m_return)
        ShowPageAndFocus(m_return, m_returnKey);
    hide();
}
