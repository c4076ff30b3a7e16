#pragma once

#include "ui/keytablepage.h"

class CDlgUpdate;

// The System page: preset (after confirmation), the Print and Misc Setup
// pages, the file manager, the software update, the About box, minimise, the remote-mode state and exit. While the
// remote-mode flag is set every key before Remote State is greyed.
class CDlgSystem : public CKeyTablePage
{
    Q_OBJECT

  public:
    explicit CDlgSystem(QWidget* parent = nullptr);

    // Shows the OK/Cancel panel titled "Preset"; OK presets, Cancel comes
    // back here with the focus on Preset.
    void OnPreset();
    // Clears the remote-mode flag when it is set; otherwise nothing.
    void OnRemoteState();
    // The first remote command: this page shown with Remote State current.
    void ShowRemoteKey();
    void ApplySettings() override;
    // The preset's part: the value texts of the Beeper and Misc pages.
    static void ResetSystemPages();
    // The update password dialog, modal.
    void OnUpdate();
    CDlgUpdate* UpdateDialog();

  protected:
    // Leaving the page closes the file manager it opened.
    void hideEvent(QHideEvent* event) override;

  private:
    CDlgUpdate* m_update = nullptr;
};

// The Misc Setup page: the reference source (display only), the Beeper, Key
// Lock and Color Setup pages, the desktop's file manager (Explorer) and the
// power-correction recoup switch.
class CDlgSystem_Misc : public CKeyTablePage
{
    Q_OBJECT

  public:
    explicit CDlgSystem_Misc(QWidget* parent = nullptr);

    void RefreshKeys() override;
    void ApplySettings() override { RefreshKeys(); }
    // Flips the recoup flag and has the measurement thread send it.
    void OnCorrectionRecoup();
    // The desktop's file manager on the program folder.
    static void OnExplorer();
    // The system-correction state, Ref Source "Internal", the "EXT Ref" pane off.
    void ResetKeys();

  private:
    void ShowRefSource(int source);
    void ShowSystemCorrection();
};

// The Key Lock page: the keyboard lock keeps key presses and the front-panel
// knob from the program until it is switched off. Its check mark follows
// the key alone; a remote command sets the lock, not the mark.
class CDlgSystem_Misc_Keylock : public CKeyTablePage
{
    Q_OBJECT

  public:
    explicit CDlgSystem_Misc_Keylock(QWidget* parent = nullptr);

    void OnKeyboardLock();

  private:
    bool m_keyboardMark = false;
};

// The Network page. The program changes no network setting of the computer
// or of the instrument from here: both keys stay greyed (see the README).
class CDlgSystem_Network : public CKeyTablePage
{
    Q_OBJECT

  public:
    explicit CDlgSystem_Network(QWidget* parent = nullptr);
    ~CDlgSystem_Network() override;
};

// The page that stands in for the soft keys while a remote client has taken
// the front panel over; Local hands it back.
class CDlgRemoteControl : public CKeyTablePage
{
    Q_OBJECT

  public:
    explicit CDlgRemoteControl(QWidget* parent = nullptr);

    void GoToLocal();
};
