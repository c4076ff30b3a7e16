#pragma once

#include <QWidget>
#include <string>

class QLabel;
class QLineEdit;
class QPushButton;
class CNumSpinCtrl;
class CSkinBtn;

// The numeric entry bar across the top of the main window. A key that edits
// a number shows it (CSoftKeyHost::ShowInputBar), then calls SetTargetKey
// (key, kind), SetRange (min, max, small step, large step) and SetValue. The
// value reaches the kind's setter (valuekinds.h) on every spin or knob step,
// on OK and Enter, and on a unit key (which also closes the bar); Cancel, Esc
// and keys the bar has no use for close it without applying.
class CDlgInput : public QWidget
{
    Q_OBJECT

  public:
    explicit CDlgInput(QWidget* parent = nullptr);
    ~CDlgInput() override;

    void SetTitle(const std::string& title);
    std::string GetTitle() const { return m_title; }
    void SetTargetKey(CSkinBtn* key, int kind);
    // How many entries the bar has been given (one per SetTargetKey): tells
    // a caller whether a key it pressed opened a new entry.
    int Openings() const { return m_openings; }
    void SetRange(double minimum, double maximum, double smallStep, double largeStep);
    void SetValue(double value);
    void SetEditText(const std::string& text);
    std::string GetEditText() const;

    void OnOkKey();
    void CloseBar();
    void ApplyValue();
    // 'G', 'M', 'k', 'm', 'n', 'p', 'u', or 0 to take the prefix letter off;
    // applies and closes.
    void ApplyUnitLetter(char letter);
    // Applies the letter the value kind's unit group gives the key, or
    // refuses a key that is no unit of the value (the text stays, the bar
    // stays open, the hint says why); false for a kind without a group.
    bool HandleUnitKey(char key);
    // The unit keys of the value being edited, or the refusal of a letter.
    std::string GetHintText() const;
    void ShowPlainNumber();
    // Handles one key code as the bar does; true when the bar used it up
    // (false: the edit takes it, such as a digit).
    bool HandleKey(int code);
    // Whether the bar is open with characters the user typed since it
    // opened (digits, a sign, a point, a Backspace): a letter key is then
    // refused instead of acting as its page key.
    bool HoldsTypedText() const;

    CNumSpinCtrl& SmallSpin() { return *m_smallSpin; }
    CNumSpinCtrl& LargeSpin() { return *m_largeSpin; }
    QLineEdit& Edit() { return *m_edit; }
    QPushButton& OkKey() { return *m_ok; }
    QPushButton& CancelKey() { return *m_cancel; }

  protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void OnValueStepped();
    // `minus`: the key was a minus, which a range without negative values
    // refuses with a message (a plus there changes nothing, silently).
    void SignKey(bool minus);
    void DecimalKey();
    void RangeRuleKey(char key);
    void ResetToggles();
    char UnitLetterOfKey(char key) const;
    // The unit keys, "G giga  M mega": each letter and its name joined by
    // `join`.
    std::string UnitKeysText(const char* join = " ") const;
    void SetHint(const std::string& text, const std::string& shown, bool refusal);
    void ShowUnitHint();
    void RefuseUnitKey(char key);
    void RefuseMinusKey();
    void LayoutControls();
    QFont TitleFont() const;

    QLineEdit* m_edit = nullptr;
    CNumSpinCtrl* m_smallSpin = nullptr;
    CNumSpinCtrl* m_largeSpin = nullptr;
    QPushButton* m_cancel = nullptr;
    QPushButton* m_ok = nullptr;
    QLabel* m_hint = nullptr;
    std::string m_hintText; // as shown, with plain spaces
    bool m_refused = false;
    bool m_typed = false; // the text was typed since the bar opened
    std::string m_title;
    int m_toggleG = 1;
    int m_toggleM = 1;
    int m_toggleK = 1;
    int m_openings = 0;
};

// The soft-key host's entry bar from any thread. A value being typed is
// applied as the OK key applies it, when the caller runs on the bar's thread
// (no other thread has one open); the bar is closed as its Cancel key closes
// it (on its own thread), and the channels take its place again.
void ApplyPendingEntry();
void CloseEntryBar();
