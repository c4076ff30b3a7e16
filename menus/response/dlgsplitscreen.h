#pragma once

#include <array>
#include <vector>

#include <QDialog>

#include "ui/controlids.h"

class QCheckBox;
class QPushButton;
class QRadioButton;
class QTableWidget;

// The Split Screen Setting dialog: which channels each monitor shows in
// MultiScreen mode. The channels are assigned to the main screen and the
// other monitors in working lists; OK hands them to the channel layout
// once every channel on screen has a screen, Cancel forgets them.
class CDlgDisplay_SplitScreen_Ini : public QDialog
{
    Q_OBJECT

  public:
    static constexpr int kScreens = 16;
    static constexpr int kChannels = 32;

    explicit CDlgDisplay_SplitScreen_Ini(QWidget* parent = nullptr);

    // Starts over for the monitors and channels there are now: nothing
    // assigned, no rows, the main screen chosen.
    void ResetDialog();
    // The checked channels to the chosen screen.
    void OnAdd();
    // Releases the channels of the selected row's screen.
    void OnDelete();
    // Deals the channels over the monitors in turn.
    void OnQuickSplit();
    // Applies and closes, unless a channel has no screen yet.
    void OnOK();

    const std::vector<int>& WorkingList(int screen) const { return m_lists[size_t(screen)]; }
    QTableWidget* Table() const { return m_table; }
    QRadioButton* ScreenRadio(int screen) const { return m_radios[size_t(screen)]; }
    QCheckBox* ChannelCheck(int channel) const { return m_checks[size_t(channel)]; }
    QPushButton* Button(ControlId id) const;

  private:
    int ChosenScreen() const;
    void EnableChannelChecks();
    void AppendRow(int screen, int row);

    int m_monitors = 1;
    int m_channels = 1;
    std::array<int, kChannels> m_unassigned{};
    std::array<std::vector<int>, kScreens> m_lists;
    QTableWidget* m_table = nullptr;
    std::array<QRadioButton*, kScreens> m_radios{};
    std::array<QCheckBox*, kChannels> m_checks{};
    std::vector<std::pair<ControlId, QPushButton*>> m_buttons;
};
