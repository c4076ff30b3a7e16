/*
 * Edits one numeric table cell. Keys enter through HandleKey and change the edit's text; Commit
 * parses that text, clamps it to the spin control's range and hands the number to the list. A unit
 * key is resolved first by the column's value kind and, if that gives no answer, by the cell's
 * range. Kind and range are mirrored into the spin, and the kind must be set before SetValue or
 * StartWithDigit because Normalise depends on it.
 */
#include "ui/itemeditwnd.h"

#include <QApplication>
#include <QStyle>
#include <cctype>
#include <utility>

#include "core/numbertext.h"
#include "core/siformat.h"
#include "model/instrumentvalues.h"
#include "ui/editlistctrl.h"
#include "ui/entrykeys.h"
#include "ui/myedit.h"
#include "ui/numspinctrl.h"
#include "ui/valuekinds.h"
#include "ui/vkeys.h"

// Maps the three unit keys to the prefix that suits the column. On a MeasDelay column, for
// example, 'G' gives 'n', 'K' gives 'm' and 'M' gives 'u', while a Points column answers
// kUnitRemove to all three.
int CellUnitKeyByKind(int kind, char key)
{
    // toupper is undefined for negative char values, hence the cast to unsigned char first.
    const char k = char(std::toupper(static_cast<unsigned char>(key)));
    if (k != 'G' && k != 'K' && k != 'M')
        return kUnitNotHandled;
    // The test covers every kind numbered from StimulusStart to StimulusSpan, so an enumerator
    // placed between them gets these letters too.
    if (kind >= int(ValueKind::StimulusStart) && kind <= int(ValueKind::StimulusSpan))
        return k == 'G' ? 'G' : k == 'K' ? 'k' : 'M';
    switch (kind)
    {
    case int(ValueKind::MeasDelay):
        return k == 'G' ? 'n' : k == 'K' ? 'm' : 'u';
    case int(ValueKind::IfBandwidth):
        return k == 'K' ? 'k' : kUnitRemove;
    case int(ValueKind::Power):
        return k == 'K' ? 'm' : kUnitRemove;
    case int(ValueKind::Points):
    // A power in dBm takes no prefix letter: the key enters it as it stands.
    case int(ValueKind::PowerStart):
    case int(ValueKind::PowerStop):
        return kUnitRemove;
    default:
        return kUnitNotHandled;
    }
}

// The rules run from specific to general and the first match wins, so their order matters. With
// 'K' and a range of 1 to 5000 in steps of 1, the limit is 1000 and the result is 'k'; with 'M'
// the limit is 1e6, which 5000 does not reach, so the result is 0.
char CellRangeRuleLetter(double minimum, double maximum, double step, char key, int minSourcePower)
{
    const char k = char(std::toupper(static_cast<unsigned char>(key)));
    const char large = k == 'G' ? 'G' : k == 'M' ? 'M' : 'k';
    const char small = k == 'G' ? 'n' : k == 'M' ? 'u' : 'm';
    const double limit = k == 'G' ? 1e9 : k == 'M' ? 1e6 : 1000;
    // The phase and small-value rules are not consulted for K.
    if (k != 'K' && minimum >= -360 && maximum <= 360 && step == 1)
        return 0;
    if (k != 'K' && minimum >= -10 && maximum <= 10 && step == 1e-12)
        return small;
    // Steps are compared exactly, so a rule applies only when the caller passes the same double as
    // the literal. Here 'K' gives 'm', 'M' gives 'u' and 'G' does nothing.
    if (minimum >= 0 && maximum <= 0.3 && step == 0.000005)
        return k == 'G' ? 0 : small;
    if (minimum >= minSourcePower && maximum <= 10 && step == 0.05)
        return 0;
    if (minimum >= -2 && maximum <= 2 && step == 0.1)
        return 0;
    if ((minimum >= 1 && maximum >= limit) || minimum <= -limit)
        return large;
    if (minimum >= 1)
        return 0;
    if (minimum >= 0 && maximum < 1)
        return small;
    // What is left are ranges such as 0 to 100 in steps of 0.5, where no prefix is chosen.
    return 0;
}

CItemEditWnd::CItemEditWnd(CEditListCtrl* list)
    : QWidget(list ? list->viewport() : nullptr), m_list(list), m_min(Instrument().minFrequency),
      m_max(Instrument().maxFrequency)
{
    // Closing only hides the editor, so the same object can be opened again over another cell.
    setAttribute(Qt::WA_DeleteOnClose, false);
    setFocusPolicy(Qt::StrongFocus);
    m_edit = new CMyEdit(this);
    m_edit->setObjectName("100001");
    QFont font("Kelta Lucida");
    font.setPixelSize(14);
    font.setWeight(QFont::Normal);
    m_edit->setFont(font);
    m_edit->SetColours(m_textColour, m_backgroundColour);
    // Text 2 px in from the left.
    m_edit->setTextMargins(2, 0, 0, 0);
    m_spin = new CNumSpinCtrl(this);
    m_spin->setObjectName("3");
    m_spin->SetBuddy(m_edit);
    // The starting range goes to the spin directly, because the editor's own SetRange returns
    // early when nothing differs from its members.
    m_spin->SetRange(m_min, m_max, m_step);
    connect(m_spin, &CNumSpinCtrl::Stepped, this, &CItemEditWnd::OnSpinStepped);
}

CItemEditWnd::~CItemEditWnd() = default;

bool CItemEditWnd::CreateEditor(const QRect& rect)
{
    setGeometry(rect);
    raise();
    show();
    return true;
}

void CItemEditWnd::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // With a scroll bar extent of 16 the spin is 18 px wide, so a 100 px cell leaves 82 px to the
    // edit. In a cell narrower than the spin the edit shrinks to zero width.
    const int spinWidth = QApplication::style()->pixelMetric(QStyle::PM_ScrollBarExtent) + 2;
    m_edit->setGeometry(0, 0, std::max(0, width() - spinWidth), height());
    m_spin->setGeometry(width() - spinWidth, 0, spinWidth, height());
}

void CItemEditWnd::focusInEvent(QFocusEvent* event)
{
    QWidget::focusInEvent(event);
    m_edit->setFocus();
    // With all text selected, the next typed digit replaces the old value.
    m_edit->selectAll();
}

void CItemEditWnd::SetRange(double minimum, double maximum, double step)
{
    if (minimum == m_min && maximum == m_max && step == m_step)
        return;
    m_min = minimum;
    m_max = maximum;
    m_step = step;
    m_spin->SetRange(minimum, maximum, step);
}

void CItemEditWnd::SetValueKind(int kind)
{
    m_valueKind = kind;
    m_spin->SetValueKind(kind);
}

void CItemEditWnd::SetBackgroundColour(QColor colour)
{
    m_backgroundColour = colour;
    m_edit->SetColours(m_textColour, m_backgroundColour);
}

void CItemEditWnd::SetValue(double value)
{
    std::string prefix;
    std::string text;
    FormatSIValue(value, prefix, text);
    m_edit->setText(QString::fromStdString(text));
    Normalise();
    m_edit->setFocus();
    m_edit->selectAll();
}

void CItemEditWnd::StartWithDigit(int digit)
{
    std::string prefix;
    std::string text;
    FormatSIValue(double(digit), prefix, text);
    m_edit->setText(QString::fromStdString(text));
    Normalise();
    m_edit->setFocus();
    // The caret goes behind the first character with nothing selected, so further digits extend
    // the number rather than replace it.
    m_edit->setCursorPosition(1);
}

void CItemEditWnd::StartNegative()
{
    m_edit->setText("-");
    m_edit->setFocus();
    m_edit->setCursorPosition(1);
}

void CItemEditWnd::Normalise()
{
    if (m_valueKind != int(ValueKind::Points))
        return;
    m_edit->setText(QString::fromStdString(PlainNumberText(m_edit->text().toStdString())));
}

void CItemEditWnd::Commit(int flag)
{
    const std::string text = m_edit->text().toStdString();
    // An empty edit or a lone minus is an unfinished entry and leaves the cell as it was.
    if (text.empty() || text == "-")
        return;
    // Text pasted into the edit that is no number changes nothing.
    double parsed = 0;
    if (!ParsePastedNumber(text, parsed))
        return;
    // Out-of-range numbers are pulled to the nearest limit, not refused: 25 in a range of 1 to 10
    // is committed as 10. The edit's own text is not rewritten here.
    const double value = ClampValue(parsed, m_spin->GetMinimum(), m_spin->GetMaximum());
    if (m_list)
        m_list->ApplyCellValue(flag, value);
}

void CItemEditWnd::ApplyUnitLetter(char letter)
{
    std::string text = m_edit->text().toStdString();
    // Text that is no number takes no unit.
    double parsed = 0;
    // An empty edit passes this test as zero, so a unit key pressed before any digit is still
    // processed.
    if (!ParsePastedNumber(text.empty() ? "0" : text, parsed))
        return;
    text = TextWithUnitLetter(std::move(text), letter, m_spin->GetMinimum(), m_spin->GetMaximum());
    m_edit->setText(QString::fromStdString(text));
    Normalise();
    m_edit->end(false);
    // Commit reads the number back from the edit, so it must follow setText and Normalise.
    Commit(0);
}

void CItemEditWnd::UnitKey(char key)
{
    const int byKind = CellUnitKeyByKind(m_valueKind, key);
    // A zero differs between the two stages: kUnitRemove still rewrites and commits the text,
    // while a zero from the range rules below leaves the entry alone.
    if (byKind != kUnitNotHandled)
    {
        ApplyUnitLetter(char(byKind));
        return;
    }
    const char letter = CellRangeRuleLetter(m_spin->GetMinimum(), m_spin->GetMaximum(), m_spin->GetStep(),
                                            key, Instrument().minSourcePower);
    if (letter)
        ApplyUnitLetter(letter);
}

void CItemEditWnd::SignKey()
{
    EntrySignKey(*m_edit, m_spin->GetMinimum());
}

void CItemEditWnd::DecimalKey()
{
    EntryDecimalKey(*m_edit);
}

bool CItemEditWnd::HandleKey(int code)
{
    switch (code)
    {
    case vk::Back:
        m_edit->update();
        // The edit itself deletes the character, so the key is passed on.
        return false;
    case vk::Return:
        Commit(0);
        return true;
    case vk::Escape:
        // Escape is used up without a commit, so the typed text does not reach the list.
        return true;
    case 'U':
        ApplyUnitLetter(0);
        return true;
    case 'G':
    case 'K':
    case 'M':
        UnitKey(char(code));
        return true;
    case vk::Add:
    case vk::Subtract:
    case vk::OemMinus:
        SignKey();
        return true;
    case vk::Decimal:
    case vk::OemPeriod:
        DecimalKey();
        return true;
    case vk::Up:
    case vk::Down:
        // The spin takes the arrow keys of its edit: one step, committed.
        m_spin->OnDeltaPos(code == vk::Up ? 1 : -1);
        return true;
    default:
        break;
    }
    // Editing keys go on to the edit; the rest are swallowed so that stray letters cannot enter
    // the number.
    if (IsEntryEditKey(code))
        return false;
    return true;
}

void CItemEditWnd::OnSpinStepped()
{
    Normalise();
    m_edit->selectAll();
    Commit(1);
}
