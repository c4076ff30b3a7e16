#pragma once

#include "calibration/calstandardthread.h"
#include "ui/keytablepage.h"

class CCalWizardPage;

// The standard sub-class page: which of the kit's opens, shorts, loads or
// thrus a calibration page measures next. A key starts that standard on
// the page that asked; the page stays up for the next one and its title
// key goes back.
class CDlgCalibration_SubCal : public CKeyTablePage
{
    Q_OBJECT

  public:
    static constexpr int kKeys = 8;
    explicit CDlgCalibration_SubCal(QWidget* parent = nullptr);

    // A request of `page` for its key `keyId`; the page is not owned.
    void OnRequest(const SubCalRequest& request, CCalWizardPage* page, int keyId);
    CCalWizardPage* ReturnPage() const { return m_return; }
    // The sub-class last chosen (or found measured) of kind 1-4.
    int ChosenSubClass(int kind) const;
    void RefreshKeys() override;

  private:
    void OnSubClass(int subClass);
    void OnTitle();
    // The kit position of the kind's first standard and of sub-class l
    // (-1 when the kit has no such standard).
    int StandardOf(int subClass) const;
    // How many of the keys the kit's standards of the requested kind take.
    int ShownKeyCount() const;
    // The keys' captions, values and marks.
    void RefreshMarks();
    // Once the channel's standard is measured, the selection goes back to the
    // key of the chosen standard.
    void FollowMeasurement();

    SubCalRequest m_request;
    CCalWizardPage* m_return = nullptr;
    int m_returnKey = 0;
    int m_chosen[4] = {0, 0, 0, 0};
    // Whether the last refresh found the channel measuring a standard.
    bool m_measuring = false;
    // The channel's claim as the refresh under way (or the last) found it,
    // read by the keys' rules and by FollowMeasurement alike.
    bool m_channelBusy = false;
};
