// The title line above a graph: parameter, format, scale, reference and tags.
#include <array>

#include "core/utils.h"
#include "model/trace.h"

namespace
{
// Spelled as its two UTF-8 bytes, so the text does not depend on the encoding of this source file.
constexpr const char* kDegree = "\xC2\xB0";

// Unit of a format's values: "dB", degrees, "s", "ohm", "U" for the linear,
// Smith and polar formats, nothing for "SWR" and anything else.
std::string FormatUnit(const std::string& format)
{
    if (format == "Log Mag")
        return "dB";
    if (format == "Phase" || format == "Expand Phase")
        return kDegree;
    if (format == "Group Delay")
        return "s";
    if (format == "Impedance")
        return "ohm";
    if (format == "Lin Mag" || format == "Real" || format == "Imag")
        return "U";
    // rfind with start 0 can match only at the beginning, so this is a prefix test: whatever
    // follows the bracket is ignored.
    if (format.rfind("Smith(", 0) == 0 || format.rfind("Polar(", 0) == 0)
        return "U";
    return "";
}

// Unit of the reference value: receiver readings are powers.
std::string ReferenceUnit(const std::string& format, const std::string& parameter)
{
    int a = 0, b = 0;
    // Only a result of 1 selects the power units; a and b are needed for the call and not read
    // afterwards.
    if (CUtils::GetReceiverName(CUtils::MeasuredWaveName(parameter), &a, &b) == 1)
    {
        if (format == "Log Mag")
            return "dBm";
        if (format == "Lin Mag" || format == "Real")
            return "W";
    }
    // Also reached by a receiver in the remaining formats, so its Phase still reads in degrees.
    return FormatUnit(format);
}

bool IsRectangular(const std::string& format)
{
    // Names are compared whole. A format missing here gets the chart form of the title, with no
    // reference value.
    static const std::array<const char*, 9> kRectangular{"Log Mag", "SWR",  "Phase", "Expand Phase", "Group Delay",
                                                         "Lin Mag", "Real", "Imag",  "Impedance"};
    for (const char* name : kRectangular)
        if (format == name)
            return true;
    return false;
}

std::string SiText(double value)
{
    std::string prefix, text;
    CUtils::FormatWithSIPrefix(value, prefix, text, 4);
    return text;
}

// Indexed by m_nConversionFunction, so the order carries the meaning: 0 gives "[Zr]", 7 gives
// "[Conj]".
constexpr std::array<const char*, 8> kConversionTags{"[Zr]",  "[Zt]",   "[Yr]",   "[Yt]",
                                                     "[1/S]", "[Ztsh]", "[Ytsh]", "[Conj]"};
} // namespace

// Joins two bracketed tags into one: "[A]" and "[B]" become "[A B]". A math tag without a display
// tag is not shown.
std::string CTrace::GetMemoryMathTag() const
{
    std::string d;
    std::string m;
    {
        // Both tags are copied under one lock, so they belong to the same moment.
        std::lock_guard lock(m_nameLock);
        d = m_strDisplayModeTag;
        m = m_strMathTag;
    }
    if (d.empty())
        return "";
    if (m.empty())
        return d;
    return d.substr(0, d.size() - (d.back() == ']' ? 1 : 0)) + " " + m.substr(m.front() == '[' ? 1 : 0);
}

// Besides returning the line, this stores the scale and reference labels in the trace. The names
// are copied in a short locked block because GetMemoryMathTag takes m_nameLock again further down;
// still holding a non-recursive mutex there would deadlock.
std::string CTrace::BuildTitleLine(bool allowCorrectionTag, bool suppressCorrectionTag)
{
    std::string format;
    std::string smoothTag;
    std::string delayTag;
    {
        std::lock_guard lock(m_nameLock);
        format = m_strFormat;
        smoothTag = m_strSmoothTag;
        delayTag = m_strDelayTag;
    }
    const std::string u = FormatUnit(format);
    const std::string p = GetParameterName();
    const size_t k = size_t(CUtils::GetFormatIndex(format));
    std::string text;
    if (IsRectangular(format))
    {
        // The slash marks a value per division: a scale text of "10" in Log Mag gives "10dB/".
        m_strScaleLabel = SiText(m_dScalePerDiv[k]) + u + "/";
        m_strRefLabel = SiText(m_dRefValue[k]) + ReferenceUnit(format, p);
        text = " " + p + " " + format + " " + m_strScaleLabel + " " + m_strRefLabel;
    }
    else
    {
        // m_strRefLabel is not touched here and keeps the text of the last rectangular title.
        m_strScaleLabel = SiText(m_dScalePerDiv[k]) + u;
        text = " " + p + " " + format + " Scale " + m_strScaleLabel;
    }
    // Empty tags still leave their separating spaces in the line.
    text += " " + GetAveragingTag() + " " + smoothTag + " " + delayTag + " " + GetMemoryMathTag();
    if (allowCorrectionTag && !suppressCorrectionTag)
        text += GetCorrectionTag();
    if (m_bGatingOn)
        text += "[Gat]";
    // An index outside the table adds no tag, even with the conversion on.
    if (m_bConversionOn && m_nConversionFunction >= 0 && m_nConversionFunction < int(kConversionTags.size()))
        text += kConversionTags[size_t(m_nConversionFunction)];
    return text;
}
