/*
 * Edits and converts number-entry text: unit, sign and point keys rewrite what is typed, and
 * values are turned into text and back. Typed text is read as a number through ParseSIValue. Apart
 * from the value kind, which is a global, everything works on its arguments alone.
 */
#include "ui/entrykeys.h"

#include <QLineEdit>
#include <cstdio>

#include "core/numbertext.h"
#include "core/siformat.h"
#include "ui/valuekinds.h"
#include "ui/vkeys.h"

std::string TextWithUnitLetter(std::string text, char letter, double minimum, double maximum)
{
    if (text.empty())
        text.push_back('0');
    // Digits, point and minus all sort at or below '9', so anything above counts as a unit letter:
    // "2.5k" with 'M' gives "2.5M", with 0 "2.5".
    const bool endsWithLetter = static_cast<unsigned char>(text.back()) > '9';
    if (letter)
    {
        if (endsWithLetter)
            text.back() = letter;
        else
            text += letter;
    }
    else if (endsWithLetter)
    {
        text.pop_back();
    }
    const double value = ClampValue(ParseSIValue(text), minimum, maximum);
    std::string prefix;
    FormatSIValue(value, prefix, text);
    return text;
}

void EntrySignKey(QLineEdit& edit, double minimum)
{
    if (minimum >= 0)
        return;
    const QString text = edit.text();
    const bool allSelected = !text.isEmpty() && edit.selectedText() == text;
    // A lone "0" is replaced, so that a following 5 gives "-5" and not "-05".
    if (allSelected || text.isEmpty() || text == "0")
    {
        edit.setText("-");
        edit.setCursorPosition(1);
        return;
    }
    edit.setText(text.startsWith('-') ? text.mid(1) : "-" + text);
    edit.end(false);
}

void EntryDecimalKey(QLineEdit& edit)
{
    const QString text = edit.text();
    if (text.isEmpty() || text == "-")
    {
        edit.setText(text + "0.");
        edit.end(false);
        return;
    }
    // A number ending in a digit is extended even when fully selected; one ending in a letter or
    // point restarts only if fully selected.
    if (text.back().isDigit())
    {
        if (!text.contains('.'))
        {
            edit.setText(text + ".");
            edit.end(false);
        }
        return;
    }
    if (edit.selectedText() == text)
    {
        edit.setText("0.");
        edit.end(false);
    }
}

std::string PlainNumberText(const std::string& text)
{
    // The longest double in "%f" form takes 317 characters, so it fits.
    char buf[512];
    std::snprintf(buf, sizeof buf, "%f", ParseSIValue(text));
    std::string plain = buf;
    TrimNumberText(plain);
    return plain;
}

std::string EntryValueText(double value)
{
    std::string text;
    if (g_ValueKind == int(ValueKind::SmoothingAperture))
    {
        FormatPlainValue(value, text);
    }
    else
    {
        std::string prefix;
        FormatSIValue(value, prefix, text);
    }
    return text;
}

bool IsEntryEditKey(int code)
{
    return (code >= vk::Left && code <= vk::Down) || (code >= '0' && code <= '9') ||
           (code >= vk::Numpad0 && code <= vk::Numpad0 + 9);
}
