/*
 * Builds a working assignment of channels to monitors and leaves the real channel layout alone
 * until OK is accepted. m_unassigned holds 1 for a channel in use that has no screen yet; Add,
 * Delete and Quick Split move channels between that state and the lists in m_lists, then bring the
 * check boxes and table rows into line. OnOK refuses while a flag is still set, otherwise it
 * passes the lists to CDlgDisplay_AllocChannels and has the host lay out the channels. ResetDialog
 * sets up the counts and flags that the other methods rely on.
 */
#include "menus/response/dlgsplitscreen.h"

#include <algorithm>
#include <string>

#include <QAbstractItemView>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "menus/common/menuhost.h"
#include "menus/response/dlgdisplay_pages.h"
#include "platform/messagebox.h"

namespace
{
QString ScreenText(int screen)
{
    return screen == 0 ? QStringLiteral("Main Screen") : QStringLiteral("ScreenEx%1").arg(screen);
}

// Channels are stored from 0 and shown from 1: the list {0, 4} gives "Ch1 Ch5 " with a trailing
// space, and an empty list gives an empty text.
QString ChannelText(const std::vector<int>& list)
{
    QString text;
    for (int c : list)
        text += QStringLiteral("Ch%1 ").arg(c + 1);
    return text;
}
} // namespace

CDlgDisplay_SplitScreen_Ini::CDlgDisplay_SplitScreen_Ini(QWidget* parent) : QDialog(parent)
{
    setWindowTitle("Split Screen Setting");
    auto* top = new QVBoxLayout(this);
    m_table = new QTableWidget(0, 2, this);
    m_table->setHorizontalHeaderLabels({"Screen", "Channel"});
    m_table->setColumnWidth(0, 120);
    m_table->setColumnWidth(1, 500);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setShowGrid(true);
    m_table->verticalHeader()->hide();
    top->addWidget(m_table);

    auto* middle = new QHBoxLayout;
    auto* screens = new QGroupBox("Screen", this);
    auto* screenGrid = new QGridLayout(screens);
    for (int s = 0; s < kScreens; ++s)
    {
        m_radios[size_t(s)] = new QRadioButton(ScreenText(s), screens);
        // Fills downwards, eight to a column: screen 9 lands in row 1, column 1.
        screenGrid->addWidget(m_radios[size_t(s)], s % 8, s / 8);
    }
    middle->addWidget(screens);

    auto* arrows = new QVBoxLayout;
    // Creates a side button and files it under its id, which is how Button() finds it later.
    // Auto-default is off so that a focused side button does not take the Enter key from OK.
    auto button = [this, arrows](ControlId id, const char* text)
    {
        auto* b = new QPushButton(text, this);
        b->setAutoDefault(false);
        arrows->addWidget(b);
        m_buttons.emplace_back(id, b);
        return b;
    };
    button(ControlId::SplitScreenArrow, "------>"); // no action
    connect(button(ControlId::QuickSplit, "Quick Split"), &QPushButton::clicked, this,
            [this] { OnQuickSplit(); });
    connect(button(ControlId::SplitScreenAdd, "Add"), &QPushButton::clicked, this, [this] { OnAdd(); });
    connect(button(ControlId::SplitScreenDelete, "Delete"), &QPushButton::clicked, this,
            [this] { OnDelete(); });
    arrows->addStretch();
    middle->addLayout(arrows);

    auto* channels = new QGroupBox("Channel", this);
    auto* channelGrid = new QGridLayout(channels);
    for (int c = 0; c < kChannels; ++c)
    {
        m_checks[size_t(c)] = new QCheckBox(QStringLiteral("CH%1").arg(c + 1), channels);
        channelGrid->addWidget(m_checks[size_t(c)], c % 8, c / 8);
    }
    middle->addWidget(channels);
    top->addLayout(middle);

    auto* bottom = new QHBoxLayout;
    bottom->addStretch();
    auto* ok = new QPushButton("OK", this);
    auto* cancel = new QPushButton("Cancel", this);
    ok->setDefault(true);
    m_buttons.emplace_back(ControlId::DialogOk, ok);
    m_buttons.emplace_back(ControlId::DialogCancel, cancel);
    connect(ok, &QPushButton::clicked, this, [this] { OnOK(); });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    bottom->addWidget(ok);
    bottom->addWidget(cancel);
    top->addLayout(bottom);
    // Has to come last, because it uses the table, the radio buttons and the check boxes created
    // above.
    ResetDialog();
}

// Returns nullptr for an id that was not filed by the constructor.
QPushButton* CDlgDisplay_SplitScreen_Ini::Button(ControlId id) const
{
    for (const auto& [key, b] : m_buttons)
        if (key == id)
            return b;
    return nullptr;
}

void CDlgDisplay_SplitScreen_Ini::ResetDialog()
{
    // At least one monitor is assumed, since OnQuickSplit divides by this count; the upper limit
    // keeps screen numbers inside m_lists and m_radios.
    m_monitors = std::clamp(MenuHost().MonitorCount(), 1, kScreens);
    m_channels = std::clamp(MenuHost().GetChannelCount(), 0, kChannels);
    for (int c = 0; c < kChannels; ++c)
    {
        m_checks[size_t(c)]->setChecked(false);
        // Positions past the channel count get 0. That greys their boxes and also keeps them from
        // holding up OnOK.
        m_unassigned[size_t(c)] = c < m_channels ? 1 : 0;
    }
    for (std::vector<int>& list : m_lists)
        list.clear();
    for (int s = 0; s < kScreens; ++s)
    {
        m_radios[size_t(s)]->setEnabled(s < m_monitors);
        m_radios[size_t(s)]->setChecked(false);
    }
    // Radio buttons with the same parent exclude each other, so checking this one clears any other
    // choice.
    m_radios[0]->setChecked(true);
    m_table->setRowCount(0);
    EnableChannelChecks();
}

// Looks only at screens that have a monitor and falls back to the main screen, so the result is a
// valid index into m_lists.
int CDlgDisplay_SplitScreen_Ini::ChosenScreen() const
{
    for (int s = 0; s < m_monitors; ++s)
        if (m_radios[size_t(s)]->isChecked())
            return s;
    return 0;
}

// Call this after every change to m_unassigned, as the boxes do not follow the flags by
// themselves.
void CDlgDisplay_SplitScreen_Ini::EnableChannelChecks()
{
    // An assigned channel stays checked and greyed.
    for (int c = 0; c < kChannels; ++c)
        m_checks[size_t(c)]->setEnabled(m_unassigned[size_t(c)] != 0);
}

// The screen number is kept as user data in the first cell, so OnDelete need not parse the
// caption. The text shows the screen's whole list: if it holds Ch1 and Ch2 and Ch3 is added, the
// new row reads "Ch1 Ch2 Ch3 ". The table takes ownership of the items.
void CDlgDisplay_SplitScreen_Ini::AppendRow(int screen, int row)
{
    m_table->insertRow(row);
    auto* name = new QTableWidgetItem(ScreenText(screen));
    name->setData(Qt::UserRole, screen);
    m_table->setItem(row, 0, name);
    m_table->setItem(row, 1, new QTableWidgetItem(ChannelText(m_lists[size_t(screen)])));
}

void CDlgDisplay_SplitScreen_Ini::OnAdd()
{
    const int s = ChosenScreen();
    bool added = false;
    // The flag has to be tested along with the box: an added channel stays checked, and by the box
    // alone the next Add would put it in a second list.
    for (int c = 0; c < m_channels; ++c)
        if (m_unassigned[size_t(c)] && m_checks[size_t(c)]->isChecked())
        {
            m_lists[size_t(s)].push_back(c);
            m_unassigned[size_t(c)] = 0;
            added = true;
        }
    EnableChannelChecks();
    // A row only for channels assigned now.
    if (added)
        AppendRow(s, m_table->rowCount());
}

// Works on the screen of the selected row, not on the row alone. Its channels are freed while the
// list still names them, and only then is the list cleared. Rows are removed from the bottom up so
// that a removal does not shift those still to be tested.
void CDlgDisplay_SplitScreen_Ini::OnDelete()
{
    // The current row is -1 when nothing is selected.
    const int row = m_table->currentRow();
    if (m_table->rowCount() == 0 || row < 0 || !m_table->item(row, 0))
        return;
    const int s = m_table->item(row, 0)->data(Qt::UserRole).toInt();
    if (s < 0 || s >= kScreens)
        return;
    for (int c : m_lists[size_t(s)])
        if (c >= 0 && c < kChannels)
        {
            m_unassigned[size_t(c)] = 1;
            m_checks[size_t(c)]->setChecked(false);
        }
    m_lists[size_t(s)].clear();
    // Every row of that screen names channels it no longer has.
    for (int r = m_table->rowCount() - 1; r >= 0; --r)
        if (m_table->item(r, 0) && m_table->item(r, 0)->data(Qt::UserRole).toInt() == s)
            m_table->removeRow(r);
    EnableChannelChecks();
}

void CDlgDisplay_SplitScreen_Ini::OnQuickSplit()
{
    // All channels are dealt afresh, so lists left from earlier additions would hold duplicates.
    for (std::vector<int>& list : m_lists)
        list.clear();
    for (int c = 0; c < m_channels; ++c)
    {
        // With 3 monitors and 8 channels, screen 0 gets channels 0, 3 and 6, screen 1 gets 1, 4
        // and 7, and screen 2 gets 2 and 5.
        m_lists[size_t(c % m_monitors)].push_back(c);
        m_unassigned[size_t(c)] = 0;
    }
    EnableChannelChecks();
    // The deal replaces every earlier assignment, rows included.
    m_table->setRowCount(0);
    // With fewer channels than monitors the last screens stay empty and get no row.
    for (int s = 0; s < m_monitors; ++s)
        if (!m_lists[size_t(s)].empty())
            AppendRow(s, m_table->rowCount());
}

void CDlgDisplay_SplitScreen_Ini::OnOK()
{
    // One channel without a screen is enough to stop here; the dialog stays open with its lists
    // unchanged.
    if (std::any_of(m_unassigned.begin(), m_unassigned.end(), [](int u) { return u != 0; }))
    {
        platform::MessageBox("Channel allocation not completed!", "", platform::kMbOk);
        return;
    }
    // Runs over all 16 screens, not just the monitors present, so a screen without a monitor has
    // its earlier channels cleared too.
    for (int s = 0; s < kScreens; ++s)
    {
        CDlgDisplay_AllocChannels::ClearSplitChannels(s);
        for (int c : m_lists[size_t(s)])
            CDlgDisplay_AllocChannels::AddSplitChannel(s, c);
    }
    // The layout is requested once, after the last list has been handed over.
    MenuHost().LayoutChannels();
    accept();
}
