#pragma once

#include <cstdarg>
#include <cstdio>
#include <string>

// printf-style text for the export writers, whose layouts are given as
// format strings.
#if defined(__GNUC__)
__attribute__((format(printf, 1, 2)))
#endif
inline std::string
ExportText(const char* format, ...)
{
    char small[512];
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(small, sizeof small, format, args);
    va_end(args);
    if (n < 0)
        return {};
    if (size_t(n) < sizeof small)
        return std::string(small, size_t(n));
    std::string text(size_t(n) + 1, '\0');
    va_start(args, format);
    std::vsnprintf(text.data(), text.size(), format, args);
    va_end(args);
    text.resize(size_t(n));
    return text;
}

// Lines collected and handed to the file in blocks: a text file is written
// unbuffered, one call per WriteText.
template <typename File> class ExportLines
{
  public:
    explicit ExportLines(File& file) : m_file(file) {}
    ~ExportLines() { Flush(); }
    ExportLines(const ExportLines&) = delete;
    ExportLines& operator=(const ExportLines&) = delete;
    void Add(const std::string& text)
    {
        m_text += text;
        if (m_text.size() >= kBlock)
            Flush();
    }
    void Flush()
    {
        if (!m_text.empty())
            m_file.WriteText(m_text);
        m_text.clear();
    }

  private:
    static constexpr size_t kBlock = 65536;
    File& m_file;
    std::string m_text;
};
