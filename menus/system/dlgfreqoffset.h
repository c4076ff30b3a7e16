#pragma once

#include <string>
#include <utility>

#include "ui/keytablepage.h"
#include "ui/soliddlg.h"

class CChannel;
class QCheckBox;
class QLineEdit;

// One port's frequency range for a frequency-offset measurement:
// multiplier x channel frequency / divider + offset, held to the
// instrument's range. A multiplier or divider outside 1..1000 counts as 1.
std::pair<double, double> FreqOffsetPortRange(double start, double stop, int multiplier, int divider,
                                              double offset, double fmin, double fmax);

// The frequency-offset editor docked below the graphs: per port the
// multiplier, divider and offset and the port's start and stop they give.
class CDlgSweepSetup_FreqOffset_Edit : public CSolidDlg
{
    Q_OBJECT

  public:
    static constexpr const char* kFileName = "FreqOffsetEditFile.tmp";

    explicit CDlgSweepSetup_FreqOffset_Edit(QWidget* parent = nullptr);
    ~CDlgSweepSetup_FreqOffset_Edit() override;

    // The port ranges of the channel from the fields into the read-only
    // fields and into the channel, which shows them below its graphs while
    // "Frequency Offset" is ticked; false with "Out of Range !" for a channel
    // number outside the capacity (the number goes back to 1). A factor
    // that is no whole number of 1..1000 counts as 1, and its field then
    // shows the 1.
    bool Recalculate();
    // "Done": the port settings into the channel's section of the editor's
    // file in the state folder, when that section exists, then Recalculate;
    // the channel's port band goes in either case.
    void OnDone();
    // Enter recalculates, Esc gives the keys back to the page, the arrows
    // move between the fields. True when the key was used.
    bool HandleKey(int qtKey);

    QLineEdit& ChannelField() { return *m_channel; }
    QCheckBox& StateBox() { return *m_state; }
    QLineEdit& MultiplierField(int port) { return *m_multiplier[port]; }
    QLineEdit& DividerField(int port) { return *m_divider[port]; }
    QLineEdit& OffsetField(int port) { return *m_offset[port]; }
    QLineEdit& StartField(int port) { return *m_start[port]; }
    QLineEdit& StopField(int port) { return *m_stop[port]; }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    bool ChannelInRange();
    static void ShowPortBand(CChannel& channel, bool on);

    QLineEdit* m_channel = nullptr;
    QCheckBox* m_state = nullptr;
    QLineEdit* m_multiplier[2] = {};
    QLineEdit* m_divider[2] = {};
    QLineEdit* m_offset[2] = {};
    QLineEdit* m_start[2] = {};
    QLineEdit* m_stop[2] = {};
};

// The Frequency Offset page: its Edit key shows and hides the editor.
class CDlgSweepSetup_FreqOffSet : public CKeyTablePage
{
    Q_OBJECT

  public:
    explicit CDlgSweepSetup_FreqOffSet(QWidget* parent = nullptr);

    void OnEdit();
    void OnTitleKey();
    // While set, the keys go to the editor (the editor clears it on Esc).
    void SetEditorShown(int on) { m_editorShown = on; }
    int IsEditorShown() const { return m_editorShown; }

  private:
    int m_editorShown = 0;
};
