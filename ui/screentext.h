#pragma once

#include <QString>
#include <string>

// A text as the screen shows it. The texts of the string table and the trace
// tags write an ampersand doubled ("Data && Memory", "[D&&M]"), the escape
// for one; the keys and the graph draw it once. A single ampersand, as a
// user may type into a title, stays as it is.
inline QString ScreenText(const std::string& text)
{
    QString s = QString::fromUtf8(text.data(), int(text.size()));
    if (s.contains(QLatin1String("&&")))
        s.replace(QLatin1String("&&"), QLatin1String("&"));
    return s;
}
