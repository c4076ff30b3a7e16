/*
 * Turns one line of text into a value: what the user types or steps with the two spins is parsed,
 * clamped and handed to the setter of the current value kind. Keys pressed in the edit or on the
 * buttons reach eventFilter first, which settles modifiers and shifted digits and passes the rest
 * to HandleKey, where a key is left to the edit, applied, refused or sent on after closing. The
 * limits are read back from the small spin and the kind from the global g_ValueKind, so target key
 * and range must be set before a value is shown. A spin step applies and leaves the bar open; OK,
 * Enter and an accepted unit letter apply and close.
 */
#include "ui/dlginput.h"

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QThread>
#include <cctype>

#include "core/numbertext.h"
#include "core/siformat.h"
#include "core/stateinifile.h"
#include "core/uihandover.h"
#include "model/instrumentvalues.h"
#include "ui/entrykeys.h"
#include "ui/myedit.h"
#include "ui/numspinctrl.h"
#include "ui/softkeyhost.h"
#include "ui/softkeynav.h"
#include "ui/valuekinds.h"
#include "ui/vkeys.h"

CDlgInput::CDlgInput(QWidget* parent) : QWidget(parent)
{
    // paintEvent fills the whole rectangle, so Qt need not erase the background first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::StrongFocus);
    auto* edit = new CMyEdit(this);
    edit->SetFontSpec(22, 700);
    // The bar shows its value black on white, not in the edit's own colours.
    edit->SetColours(Qt::black, Qt::white);
    m_edit = edit;
    // The filter sees each key before the edit does, so HandleKey can take letters and signs that
    // QLineEdit would otherwise insert.
    m_edit->installEventFilter(this);
    // The unit keys of the value, or why a letter was refused.
    m_hint = new QLabel(this);
    m_hint->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    QFont hintFont("Kelta Lucida");
    hintFont.setPixelSize(15);
    m_hint->setFont(hintFont);
    // A refusal wider than its room takes a second line instead of losing
    // its start under the edit.
    m_hint->setWordWrap(true);
    // textEdited is not emitted for setText, so a value written by SetValue does not count as
    // typed. The first edit after a refusal also brings the unit keys back into the hint.
    connect(m_edit, &QLineEdit::textEdited, this,
            [this]
            {
                m_typed = true;
                if (m_refused)
                    ShowUnitHint();
            });
    m_smallSpin = new CNumSpinCtrl(this);
    m_largeSpin = new CNumSpinCtrl(this);
    m_smallSpin->SetBuddy(m_edit);
    m_largeSpin->SetBuddy(m_edit);
    // Holds only until SetRange replaces it with the limits of the entry.
    m_largeSpin->SetRange(1, 100, 5);
    m_ok = new QPushButton(QString::fromStdString(CStateIniFile::LoadResString(StringId::OK)), this);
    m_cancel =
        new QPushButton(QString::fromStdString(CStateIniFile::LoadResString(StringId::EntryCancel)), this);
    for (QPushButton* b : {m_ok, m_cancel})
    {
        // A click on OK or Cancel must not take the focus, and with it the selection and cursor,
        // away from the edit.
        b->setFocusPolicy(Qt::NoFocus);
        b->installEventFilter(this);
    }
    connect(m_ok, &QPushButton::clicked, this, &CDlgInput::OnOkKey);
    connect(m_cancel, &QPushButton::clicked, this, &CDlgInput::CloseBar);
    // Both spins work on the same edit, so one handler serves small and large steps.
    connect(m_smallSpin, &CNumSpinCtrl::Stepped, this, &CDlgInput::OnValueStepped);
    connect(m_largeSpin, &CNumSpinCtrl::Stepped, this, &CDlgInput::OnValueStepped);
    resize(800, 52);
}

CDlgInput::~CDlgInput() = default;

QFont CDlgInput::TitleFont() const
{
    QFont font("Kelta Lucida");
    font.setPixelSize(22);
    font.setWeight(QFont::Normal);
    return font;
}

// The title's width decides where the edit begins, so a new title needs a new layout as well as a
// repaint.
void CDlgInput::SetTitle(const std::string& title)
{
    m_title = title;
    LayoutControls();
    update();
}

// Starts a new entry. The hint is built here from the range of the previous entry if the kind has
// no unit group; the SetRange that follows corrects it.
void CDlgInput::SetTargetKey(CSkinBtn* key, int kind)
{
    m_smallSpin->SetTargetKey(key, kind);
    g_ValueKind = kind;
    ++m_openings;
    m_typed = false;
    ShowUnitHint();
}

// Both spins get the same limits and differ only in step. The hint is rebuilt because, for a kind
// without a unit group, the usable letters depend on the limits and the small step.
void CDlgInput::SetRange(double minimum, double maximum, double smallStep, double largeStep)
{
    m_smallSpin->SetRange(minimum, maximum, smallStep);
    m_largeSpin->SetRange(minimum, maximum, largeStep);
    ShowUnitHint();
}

// Needs the kind from SetTargetKey, since ShowPlainNumber rewrites the text for some kinds.
// Selecting comes last, after the final text is in place, so that the first digit typed replaces
// the whole value.
void CDlgInput::SetValue(double value)
{
    m_edit->setText(QString::fromStdString(EntryValueText(value)));
    m_typed = false;
    ShowPlainNumber();
    m_edit->setFocus();
    m_edit->selectAll();
}

// Takes the text as it is: unlike SetValue, it neither formats it nor turns it into a plain
// number.
void CDlgInput::SetEditText(const std::string& text)
{
    m_edit->setText(QString::fromStdString(text));
    m_typed = false;
    m_edit->setFocus();
    m_edit->selectAll();
}

// Text that was typed and then deleted completely counts as nothing typed, so letters act as page
// keys again.
bool CDlgInput::HoldsTypedText() const
{
    return m_typed && !isHidden() && !m_edit->text().isEmpty();
}

std::string CDlgInput::GetEditText() const
{
    return m_edit->text().toStdString();
}

// Closes even when ApplyValue found nothing to apply, as with an empty edit.
void CDlgInput::OnOkKey()
{
    ApplyValue();
    CloseBar();
}

// The bar is hidden before the channels are arranged because they take over its place; the key
// selection then returns to the soft keys.
void CDlgInput::CloseBar()
{
    hide();
    SoftKeyHost().ArrangeChannels();
    CSoftKeyNav::Instance().SelectCurrent();
}

// Empty text or a lone minus is an entry without a number and leaves the setting alone. Anything
// else is clamped to the small spin's limits before the setter gets it; the text itself is not
// rewritten here.
void CDlgInput::ApplyValue()
{
    const std::string text = GetEditText();
    if (text.empty() || text == "-")
        return;
    double value = ClampValue(ParseSIValue(text), m_smallSpin->GetMinimum(), m_smallSpin->GetMaximum());
    // The marker entry: the graph's setter moves the active marker there.
    if (g_ValueKind == int(ValueKind::MarkerStimulus))
        value = MarkerEntryStimulus(value, SoftKeyHost().ActiveMarkerEntry());
    ApplyValueOfKind(g_ValueKind, value);
}

// Rewrites the text with the prefix letter first, because OnOkKey parses whatever the edit then
// holds.
void CDlgInput::ApplyUnitLetter(char letter)
{
    const std::string text =
        TextWithUnitLetter(GetEditText(), letter, m_smallSpin->GetMinimum(), m_smallSpin->GetMaximum());
    m_edit->setText(QString::fromStdString(text));
    ShowPlainNumber();
    m_edit->end(false);
    OnOkKey();
}

// True means the key is settled, whether applied or refused. On false the caller decides:
// HandleKey sends G, K and M to the range rule and refuses N, P and U.
bool CDlgInput::HandleUnitKey(char key)
{
    const UnitGroup group = GetValueKindInfo(g_ValueKind).group;
    if (group == UnitGroup::None)
        return false;
    if (const char letter = UnitGroupLetter(group, key, SoftKeyHost().ActiveTraceTimeDomainOn()))
        ApplyUnitLetter(letter);
    else
        RefuseUnitKey(key);
    return true;
}

// Tells which letter a key would give without pressing it, or 0 if none. It does not ask
// RangeRuleLetter for the row and flips no toggle, so building the hint leaves the next real key
// press unchanged.
char CDlgInput::UnitLetterOfKey(char key) const
{
    const UnitGroup group = GetValueKindInfo(g_ValueKind).group;
    if (group != UnitGroup::None)
        return UnitGroupLetter(group, key, SoftKeyHost().ActiveTraceTimeDomainOn());
    if (key != 'G' && key != 'k' && key != 'M')
        return 0;
    const int toggle = key == 'G' ? m_toggleG : key == 'M' ? m_toggleM : m_toggleK;
    return RangeRuleLetter(m_smallSpin->GetMinimum(), m_smallSpin->GetMaximum(), m_smallSpin->GetStep(), key,
                           toggle != 0, Instrument().minSourcePower);
}

// Keys without a letter are left out, so the result is empty when the value takes no unit key at
// all.
std::string CDlgInput::UnitKeysText(const char* join) const
{
    std::string text;
    // Kilo is looked up as a small 'k', the form the unit rules expect, but shown as a capital K
    // like the others.
    for (char key : {'G', 'M', 'k', 'U', 'N', 'P'})
    {
        const char letter = UnitLetterOfKey(key);
        if (!letter)
            continue;
        if (!text.empty())
            text += "  ";
        text += char(std::toupper(static_cast<unsigned char>(key)));
        text += join;
        text += UnitLetterName(letter);
    }
    return text;
}

// A unit key stays on one line with its name when the hint wraps.
constexpr const char* kNoBreakSpace = "\u00a0";

// `text` is what GetHintText returns, `shown` is the same wording with no-break spaces for the
// label. A set m_refused makes the next edit of the text restore the unit keys.
void CDlgInput::SetHint(const std::string& text, const std::string& shown, bool refusal)
{
    m_refused = refusal;
    m_hintText = text;
    m_hint->setText(QString::fromStdString(shown));
    m_hint->setStyleSheet(refusal ? "color: rgb(255,200,60);" : "color: rgb(170,170,170);");
}

void CDlgInput::ShowUnitHint()
{
    SetHint(UnitKeysText(), UnitKeysText(kNoBreakSpace), false);
}

// For 'n' or 'N' where only G and M apply, the hint reads "N" is no unit here: G giga  M mega.
// With no unit keys it ends in "type the number alone". The typed text stays untouched.
void CDlgInput::RefuseUnitKey(char key)
{
    std::string text = "\"";
    text += char(std::toupper(static_cast<unsigned char>(key)));
    text += "\" is no unit here";
    const std::string units = UnitKeysText();
    const std::string tail = units.empty() ? std::string(": type the number alone") : ": ";
    SetHint(text + tail + units, text + tail + UnitKeysText(kNoBreakSpace), true);
}

std::string CDlgInput::GetHintText() const
{
    return m_hintText;
}

// Does nothing for kinds that keep their prefix letters.
void CDlgInput::ShowPlainNumber()
{
    if (!IsPlainNumberKind(g_ValueKind))
        return;
    m_edit->setText(QString::fromStdString(PlainNumberText(GetEditText())));
}

// The text is converted before it is applied, and left selected so that a digit typed after a step
// starts a new number.
void CDlgInput::OnValueStepped()
{
    ShowPlainNumber();
    m_edit->selectAll();
    ApplyValue();
}

// Used for kinds without a unit group: the letter follows from limits, step and the key's toggle.
void CDlgInput::RangeRuleKey(char key)
{
    // A reference, so that the flip below reaches the member itself.
    int& toggle = key == 'G' ? m_toggleG : key == 'M' ? m_toggleM : m_toggleK;
    int row = 0;
    const char letter =
        RangeRuleLetter(m_smallSpin->GetMinimum(), m_smallSpin->GetMaximum(), m_smallSpin->GetStep(), key,
                        toggle != 0, Instrument().minSourcePower, &row);
    // Row 10 alternates between presses. The letter above was chosen with the old toggle; the flip
    // counts for the next press, unless the bar is shown or hidden first.
    if (row == 10)
        toggle = toggle ? 0 : 1;
    if (letter)
        ApplyUnitLetter(letter);
    else
        RefuseUnitKey(key);
}

void CDlgInput::RefuseMinusKey()
{
    const std::string text =
        "No negative value here: the lowest is " + EntryValueText(m_smallSpin->GetMinimum());
    SetHint(text, text, true);
}

void CDlgInput::SignKey(bool minus)
{
    // Dropped without a word, the minus of "-25" would leave 25 to apply.
    if (minus && m_smallSpin->GetMinimum() >= 0)
    {
        RefuseMinusKey();
        return;
    }
    const QString before = m_edit->text();
    EntrySignKey(*m_edit, m_smallSpin->GetMinimum());
    // Only a real change counts as typing; a sign key that left the text alone must not make later
    // letters be refused. Earlier typing stays remembered.
    m_typed = m_typed || m_edit->text() != before;
}

void CDlgInput::DecimalKey()
{
    const QString before = m_edit->text();
    EntryDecimalKey(*m_edit);
    m_typed = m_typed || m_edit->text() != before;
}

// The order of the tests matters: keys with a meaning in the bar come first, then those the edit
// handles itself, then letters among typed text, and whatever is left closes the bar and goes to
// the soft keys.
bool CDlgInput::HandleKey(int code)
{
    switch (code)
    {
    // Left to the edit or, for modifiers, without effect of their own.
    case vk::Back:
    case vk::Shift:
    case vk::Control:
    case vk::Menu:
    case vk::Capital:
        return false;
    case vk::Return:
        OnOkKey();
        return true;
    case vk::Escape:
        CloseBar();
        return true;
    case 'G':
    case 'K':
    case 'M':
    {
        // Key codes are capitals, while the unit rules tell kilo apart as a small 'k'.
        const char key = code == 'K' ? 'k' : char(code);
        if (!HandleUnitKey(key))
            RangeRuleKey(key);
        return true;
    }
    // These have no range rule, so a kind without a unit group refuses them at once.
    case 'N':
    case 'P':
    case 'U':
        if (!HandleUnitKey(char(code)))
            RefuseUnitKey(char(code));
        return true;
    case vk::Add:
    case vk::Subtract:
    case vk::OemMinus:
        SignKey(code != vk::Add);
        return true;
    case vk::Decimal:
    case vk::OemPeriod:
    case vk::OemComma:
        DecimalKey();
        return true;
    case vk::Scroll:
        CSoftKeyNav::Instance().DispatchKey(vk::Scroll);
        return true;
    case vk::Up:
    case vk::Down:
        // The spins take the arrow keys of their edit: one small step.
        m_smallSpin->OnDeltaPos(code == vk::Up ? 1 : -1);
        return true;
    default:
        break;
    }
    // Must come before the closing branch below, which would otherwise shut the bar on an ordinary
    // editing key.
    if (IsEntryEditKey(code))
        return false;
    // A letter among typed digits is refused: as a page key it would
    // confirm the half-typed number and send the rest into the entry it
    // opens ("1.5e9" typed for the Start set the Center to 9 Hz).
    if (code >= 'A' && code <= 'Z' && HoldsTypedText())
    {
        RefuseUnitKey(char(code));
        return true;
    }
    // Closed before the key is passed on: that key may open a new entry in this same bar, which
    // closing afterwards would hide again.
    CloseBar();
    CSoftKeyNav::Instance().DispatchKey(code);
    return true;
}

bool CDlgInput::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::ShortcutOverride && !isHidden())
    {
        // Accepting makes Qt deliver the key as an ordinary KeyPress instead of triggering a
        // shortcut, so it comes back to this filter below.
        event->accept();
        return false;
    }
    if (event->type() == QEvent::KeyPress && !isHidden())
    {
        auto* key = static_cast<QKeyEvent*>(event);
        // A modifier alone changes nothing: the key it modifies decides.
        if (IsModifierKey(key))
            return true;
        const int code = VkFromQtKey(key);
        // Shift on a digit key types the digit, not the layout's symbol.
        if (const int digit = ShiftedDigitKey(key); digit && (code == 0 || code == digit))
        {
            // insert replaces the selection: with a fresh value fully selected, Shift+5 leaves
            // just "5".
            m_edit->insert(QString(QChar(digit)));
            m_typed = true;
            m_edit->update();
            return true;
        }
        return HandleKey(code);
    }
    return QWidget::eventFilter(watched, event);
}

// Called on each show and hide, so a flipped toggle never carries over into another opening.
void CDlgInput::ResetToggles()
{
    m_toggleG = m_toggleM = m_toggleK = 1;
}

void CDlgInput::showEvent(QShowEvent* event)
{
    m_ok->setText(QString::fromStdString(CStateIniFile::LoadResString(StringId::OK)));
    m_cancel->setText(QString::fromStdString(CStateIniFile::LoadResString(StringId::EntryCancel)));
    QWidget::showEvent(event);
    // Toggles are reset before the hint is built, since the hint of a kind without a unit group
    // depends on them.
    ResetToggles();
    m_typed = false;
    ShowUnitHint();
}

void CDlgInput::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    ResetToggles();
}

// The bar itself takes no text, so focus given to it goes on to the edit.
void CDlgInput::focusInEvent(QFocusEvent* event)
{
    QWidget::focusInEvent(event);
    m_edit->setFocus();
    m_edit->selectAll();
}

void CDlgInput::LayoutControls()
{
    const QRect r = rect();
    const int w = QFontMetrics(TitleFont()).horizontalAdvance(QString::fromStdString(m_title));
    const int top = r.top() + 6;
    const int h = 40;
    const int right = r.left() + r.width();
    // The controls hang on the right edge at fixed offsets: in a bar 800 wide, Cancel starts at
    // 752, OK at 713, the large spin at 637 and the small one at 599.
    m_cancel->setGeometry(right - 48, top, 43, h);
    m_ok->setGeometry(right - 87, top, 38, h);
    m_largeSpin->setGeometry(right - 163, top, 76, h);
    m_smallSpin->setGeometry(right - 201, top, 38, h);
    const int editLeft = r.left() + 2 + w + 5;
    // What remains between title and small spin, never negative in a narrow window. With a bar of
    // 800 and a title 100 wide, editLeft is 107 and room 492, so edit and hint get 246 each, the
    // hint less 8 as a margin.
    const int room = std::max(0, right - 201 - editLeft);
    // The hint takes the right part of the edit's room, the edit keeps at least half.
    const int hintWidth = std::min(room / 2, 420);
    m_edit->setGeometry(editLeft, top, room - hintWidth, h);
    m_hint->setGeometry(editLeft + room - hintWidth, top, std::max(0, hintWidth - 8), h);
}

void CDlgInput::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    LayoutControls();
    update();
}

void CDlgInput::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const QRect r = rect();
    p.fillRect(r, QColor(30, 30, 30));
    p.setPen(Qt::black);
    // drawRect covers one pixel more than the given width and height, hence the -1.
    p.drawRect(r.adjusted(0, 0, -1, -1));
    const QRect inner = r.adjusted(1, 1, -2, -2);
    p.setPen(QColor(110, 110, 110));
    p.drawLine(inner.topLeft(), inner.topRight());
    p.drawLine(inner.topLeft(), inner.bottomLeft());
    p.setPen(QColor(40, 40, 40));
    p.drawLine(inner.bottomLeft(), inner.bottomRight());
    p.drawLine(inner.topRight(), inner.bottomRight());
    p.setFont(TitleFont());
    p.setPen(Qt::white);
    // Measured in the same font as in LayoutControls, so the text ends just before the edit
    // begins.
    const int w = p.fontMetrics().horizontalAdvance(QString::fromStdString(m_title));
    p.drawText(QRect(r.left() + 2, r.top(), w, r.height()), Qt::AlignCenter | Qt::TextSingleLine,
               QString::fromStdString(m_title));
}

// The thread is compared before isHidden, so the widget's state is read only on its own thread.
// Elsewhere the call does nothing.
void ApplyPendingEntry()
{
    if (CDlgInput* bar = SoftKeyHost().InputBar();
        bar && QThread::currentThread() == bar->thread() && !bar->isHidden())
        bar->OnOkKey();
}

void CloseEntryBar()
{
    CDlgInput* bar = SoftKeyHost().InputBar();
    if (!bar)
        return;
    // The hidden test sits inside the lambda because the bar may have closed by the time a posted
    // call runs.
    auto close = [bar]
    {
        if (!bar->isHidden())
            bar->CloseBar();
    };
    if (QThread::currentThread() == bar->thread())
        close();
    else
        PostToThreadOf(bar, close);
}
