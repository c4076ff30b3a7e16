/*
 * Steps a number held as text in a line edit to its next value. An arrow click goes to OnDeltaPos,
 * which parses the text, lets the free NiceStep choose a stepping rule by value kind, limits the
 * result with ClampStep and writes it back through SetValueText, which signals the owner.
 * StepValue takes the same path but mostly moves in plain multiples of the step. The kind lives in
 * the global g_ValueKind, shared by all these controls, so it must be set for the current value
 * before stepping.
 */
#include "ui/numspinctrl.h"

#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/siformat.h"
#include "core/utils.h"
#include "model/instrumentvalues.h"
#include "ui/entrykeys.h"
#include "ui/valuekinds.h"

namespace
{
constexpr double kTableA[] = {1, 1.25, 1.5, 2, 2.5, 3, 4, 5, 6, 7.5};
constexpr double kTableB[] = {1, 5, 7.5};
constexpr double kTableC[] = {1, 1.5, 2, 3, 4, 5, 7};
constexpr double kPoints[] = {2,   3,    5,    7,    8,    11,   13,   15,   21,   25,   31,   41,
                              51,  61,   75,   101,  125,  151,  201,  250,  301,  401,  501,  601,
                              751, 1001, 1251, 1501, 2001, 2501, 3001, 4001, 5001, 6001, 7501, 20001};

// Reduces x to a mantissa and a decade factor, steps the mantissa through the table and multiplies
// back. With a factor of 1e3, 30000 has m = 30, which becomes 3 with f = 1e4; one step up in
// kTableA gives 4, so 40000.
template <size_t N> double TableStep(const double (&table)[N], double x, int n)
{
    std::string prefix;
    std::string text;
    double f = FormatSIValue(x, prefix, text);
    double m = x / f;
    if (m >= 100)
    {
        m /= 100;
        f *= 100;
    }
    else if (m >= 10)
    {
        m /= 10;
        f *= 10;
    }
    // Rounded to six decimals so that 1.2499999 meets the table's 1.25.
    char buf[64];
    std::snprintf(buf, sizeof buf, "%f", m);
    m = ParseSIValue(buf);
    const double r = NextTableValue(table, int(N), m, f, n);
    // NextTableValue may have changed f by a decade, so the product is formed only after it
    // returns: 7.5 with f = 1e3 steps up to 1 with f = 1e4.
    return r * f;
}

double PrefixFactor(double x)
{
    std::string prefix;
    std::string text;
    return FormatSIValue(x, prefix, text);
}

// The increment grows with the magnitude: 5e6 has m = 5 and moves by 1e5, 50e6 by 1e6. A factor
// other than 1e3, 1e6 or 1e9 leaves the increment 0 and x unchanged.
double DecadeStep(double x, int n, double step)
{
    const double f = PrefixFactor(x);
    const double m = x / f;
    double increment = 0;
    if (f == 1e3)
        increment = m < 320 ? 1e3 : 1e4;
    else if (f == 1e6)
        increment = m < 3.2 ? 1e4 : m < 32 ? 1e5 : 1e6;
    else if (f == 1e9)
        increment = 1e7;
    return x + n * increment * step;
}

double LastDigitStep(double x, int n)
{
    if (x == 0)
        return n * 1e-15;
    std::string prefix;
    std::string text;
    const double f = FormatSIValue(x, prefix, text);
    if (f == 1e-15)
        return x + n * 1e-15;
    size_t i = 0;
    size_t at = !text.empty() && text.front() == '-' ? 1 : 0;
    while (at < text.size() && std::isdigit(static_cast<unsigned char>(text[at])))
    {
        ++i;
        ++at;
    }
    // The digits before the decimal point set the unit: a text of 12.34 has two, so the step is
    // 0.01 of the prefix factor.
    const double digit = i <= 1 ? 0.001 : i == 2 ? 0.01 : 0.1;
    return x + n * f * digit;
}

// Steps through zero, which the tables cannot do. With step 1 the unit is 1e-11: from 1e-11 a step
// down gives 0, and the next gives -1e-11.
double SmallValueStep(double x, int n, double step)
{
    const double unit = step * 10 * 1e-12;
    if (x == 0)
        return x + n * unit;
    if (x > 0 && x <= 1e-11)
    {
        const double r = x + n * unit;
        return r < 1e-11 ? 0 : r;
    }
    if (x >= -1e-11 && x < 0)
    {
        const double r = x + n * unit;
        return r > -1e-11 ? 0 : r;
    }
    // The table works on the magnitude, so the direction flips for negative values: -2e-11 stepped
    // up takes 2 down to 1.5 and gives -1.5e-11.
    const int s = x > 0 ? 1 : -1;
    return step <= 1 ? s * TableStep(kTableA, std::fabs(x), n * s)
                     : s * TableStep(kTableB, std::fabs(x), n * s);
}

double PointsStep(double x, int n, double step)
{
    if (step < 5)
        return x + n * step;
    // A table step down from 2 would wrap round to 20001; adding n gives 1 or 3.
    if (x == 2)
        return x + n;
    if (x > 2 && x <= 20001)
    {
        // A step up from the last entry would return 2 with a larger f, and f is not used here, so
        // the top count is held.
        if (x >= 20001 && n > 0)
            return 20001;
        double f = 1;
        return NextTableValue(kPoints, int(std::size(kPoints)), x, f, n);
    }
    return x + n;
}

bool IsOneOf(int kind, std::initializer_list<int> kinds)
{
    return std::find(kinds.begin(), kinds.end(), kind) != kinds.end();
}
} // namespace

double NextTableValue(const double* t, int k, double m, double& f, int n)
{
    if (k <= 0 || n == 0)
        return 0;
    if (m < t[0] && n > 0)
        return t[0];
    if (m > t[k - 1])
    {
        if (n > 0)
        {
            f *= 10;
            return t[0];
        }
        return t[k - 1];
    }
    for (int i = 0; i < k; ++i)
    {
        // The match is exact, which is why TableStep rounds the mantissa first.
        if (m == t[i])
        {
            if (n > 0)
            {
                if (i + 1 < k)
                    return t[i + 1];
                f *= 10;
                return t[0];
            }
            if (i > 0)
                return t[i - 1];
            // Down from the first entry goes to the last one a decade lower: 1 becomes 7.5 with f
            // / 10, that is 0.75.
            f /= 10;
            return t[k - 1];
        }
        // Between two entries the step lands on the neighbour: 1.3 goes up to 1.5 or down to 1.25.
        if (i + 1 < k && m > t[i] && m < t[i + 1])
            return n > 0 ? t[i + 1] : t[i];
    }
    return 0;
}

double NiceStep(int kind, double x, int n, double step)
{
    if ((kind >= 0 && kind <= 3) || kind == 33)
        return step == 1 ? DecadeStep(x, n, step) : TableStep(kTableA, x, n);
    if (kind == 4)
        return step <= 1 ? TableStep(kTableA, x, n) : TableStep(kTableB, x, n);
    if (IsOneOf(kind, {8, 104, 106, 108, 110, 112, 114}))
        return LastDigitStep(x, n);
    if (kind > 131 || IsOneOf(kind, {10, 11, 25, 35, 45, 64, 68, 81, 82, 98, 99, 102, 103}))
        return x + n;
    if (kind == 16 || kind == 30)
    {
        if (x < 1)
            return x + n * step;
        // With a step of 0.1 the fraction is dropped and the move is a whole unit: 5.3 goes up to
        // 6 or down to 4.
        const double base = step == 0.1 ? std::trunc(x) : x;
        return base + n * 10 * step;
    }
    if (kind == 28)
        return TableStep(kTableC, x, n);
    if (kind == 34)
        return PointsStep(x, n, step);
    if (kind == 37)
        return SmallValueStep(x, n, step);
    if (kind < 0)
        return x + n;
    return x + n * step;
}

// Checks only the end the step moves towards. With wrap the excess is dropped: in a range of 0 to
// 360, a step up to 370 gives 0, not 10.
double ClampStep(double next, int n, double minimum, double maximum, bool wrap)
{
    if (n < 0)
    {
        const double tolerance = std::max(std::fabs(1e-18 * std::max(next, minimum)), 1e-18);
        if (minimum - next > tolerance)
            return wrap ? maximum : minimum;
        return next;
    }
    const double tolerance = std::max(std::fabs(1e-18 * std::max(next, maximum)), 1e-18);
    if (next - maximum > tolerance)
        return wrap ? minimum : maximum;
    return next;
}

CNumSpinCtrl::CNumSpinCtrl(QWidget* parent)
    : QWidget(parent), m_min(Instrument().minFrequency), m_max(Instrument().maxFrequency)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_up = new QToolButton(this);
    m_down = new QToolButton(this);
    for (QToolButton* b : {m_up, m_down})
    {
        // A held arrow repeats its clicked signal, and each one runs a full step.
        b->setAutoRepeat(true);
        // Clicking an arrow leaves the keyboard focus where it was.
        b->setFocusPolicy(Qt::NoFocus);
        b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        layout->addWidget(b);
    }
    m_up->setArrowType(Qt::UpArrow);
    m_down->setArrowType(Qt::DownArrow);
    connect(m_up, &QToolButton::clicked, this, [this] { OnDeltaPos(1); });
    connect(m_down, &QToolButton::clicked, this, [this] { OnDeltaPos(-1); });
}

CNumSpinCtrl::~CNumSpinCtrl() = default;

void CNumSpinCtrl::SetBuddy(QLineEdit* edit)
{
    m_buddy = edit;
}

void CNumSpinCtrl::SetRange(double minimum, double maximum, double step)
{
    m_min = minimum;
    m_max = maximum;
    m_step = step;
    // A zero step keeps the previous count and position, since the count below divides by it.
    if (step == 0)
        return;
    const double count = std::fabs((maximum - minimum) / step);
    m_count = count >= 32767 || std::isnan(count) ? 32767 : int(count);
    SetPosFromValue(GetValue());
}

void CNumSpinCtrl::GetRange(double& minimum, double& maximum, double& step) const
{
    minimum = m_min;
    maximum = m_max;
    step = m_step;
}

void CNumSpinCtrl::SetTargetKey(CSkinBtn* key, int kind)
{
    m_targetKey = key;
    g_ValueKind = kind;
}

int CNumSpinCtrl::SetValueKind(int kind)
{
    const int previous = g_ValueKind;
    g_ValueKind = kind;
    return previous;
}

double CNumSpinCtrl::GetValue() const
{
    if (!m_buddy)
        return 0;
    return ParseSIValue(m_buddy->text().toStdString());
}

void CNumSpinCtrl::SetValueText(double value)
{
    if (!m_buddy)
        return;
    // Stepped() follows even when the text stays the same, as at a range end.
    m_buddy->setText(QString::fromStdString(CUtils::TrimTrailingZeros(EntryValueText(value))));
    emit Stepped();
}

void CNumSpinCtrl::SetPosFromValue(double value)
{
    // Equal ends would divide by zero below.
    if (m_min == m_max)
        return;
    // The position is rounded to the nearest: with range 0 to 100 and a count of 10, the value 26
    // gives 3.
    int pos = 0;
    if (value < m_min)
        pos = 0;
    else if (value > m_max)
        pos = m_count;
    else
        pos = int(m_count * (value - m_min) / (m_max - m_min) + 0.5);
    m_pos = pos & 0xFFFF;
}

double CNumSpinCtrl::NiceStep(double value, int n) const
{
    // The scope operator reaches the free function, which this method's name hides.
    return ::NiceStep(g_ValueKind, value, n, m_step);
}

void CNumSpinCtrl::OnDeltaPos(int delta)
{
    double next = NiceStep(GetValue(), delta);
    // A rounding remainder near zero is written as 0.
    if (std::fabs(next) < 1e-18)
        next = 0;
    SetValueText(ClampStep(next, delta, m_min, m_max, m_wrap));
}

void CNumSpinCtrl::StepValue(int direction, int count)
{
    const int d = direction > 0 ? 1 : -1;
    const double value = GetValue();
    // For the IF bandwidth the count is ignored and a knob move is one table step; other kinds
    // move by count times the step.
    const double next =
        g_ValueKind == int(ValueKind::IfBandwidth) ? NiceStep(value, d) : value + d * count * m_step;
    SetValueText(ClampStep(next, d, m_min, m_max, m_wrap));
}
