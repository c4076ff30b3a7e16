#pragma once

#include <QColor>
#include <QWidget>

class CEditListCtrl;
class CMyEdit;
class CNumSpinCtrl;

// What a unit key means in a table cell: a prefix letter, "take the letter
// off", or nothing known for the column's value kind.
constexpr int kUnitNotHandled = -1;
constexpr int kUnitRemove = 0;
// 'G', 'K' or 'M' (either case) on a column of value kind `kind`.
int CellUnitKeyByKind(int kind, char key);
// The letter 'G', 'K' or 'M' gives by the cell's range when the kind did
// not decide; 0 when the key does nothing.
char CellRangeRuleLetter(double minimum, double maximum, double step, char key, int minSourcePower);

// The editor the table opens over one numeric cell: an edit with a spin
// control at its right edge. It takes digits, a sign, a decimal point and
// prefix letters, holds the value to the cell's range and hands every
// committed value to its list (CEditListCtrl::ApplyCellValue): on Enter and
// on a unit letter with flag 0 (the cursor moves right), on a spin step with
// flag 1 (the cursor stays).
class CItemEditWnd : public QWidget
{
    Q_OBJECT

  public:
    explicit CItemEditWnd(CEditListCtrl* list);
    ~CItemEditWnd() override;

    // Places the editor over rect (in the parent's coordinates) and shows it.
    bool CreateEditor(const QRect& rect);
    void SetRange(double minimum, double maximum, double step);
    void SetValueKind(int kind);
    void SetBackgroundColour(QColor colour);
    void SetTableKind(int kind) { m_tableKind = kind; }
    int GetTableKind() const { return m_tableKind; }
    // The value's text, all selected.
    void SetValue(double value);
    // The digit's text with the caret after it.
    void StartWithDigit(int digit);
    // A lone minus sign with the caret after it.
    void StartNegative();
    void Normalise();
    void Commit(int flag);
    // Appends or replaces the prefix letter (0 takes it off), holds the value
    // to the range, rewrites the text and commits with flag 0.
    void ApplyUnitLetter(char letter);
    // One key-down as the editor takes it; true when it is used up here
    // (false: the edit takes it as typed).
    bool HandleKey(int code);

    CMyEdit& Edit() { return *m_edit; }
    CNumSpinCtrl& Spin() { return *m_spin; }

  protected:
    void resizeEvent(QResizeEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;

  private:
    void SignKey();
    void DecimalKey();
    void UnitKey(char key);
    void OnSpinStepped();

    CEditListCtrl* m_list;
    double m_min;
    double m_max;
    double m_step = 3199.7;
    int m_valueKind = 0;
    int m_tableKind = 0;
    CNumSpinCtrl* m_spin = nullptr;
    CMyEdit* m_edit = nullptr;
    QColor m_textColour = QColor(0, 0, 0);
    QColor m_backgroundColour = QColor(255, 255, 255);
};
