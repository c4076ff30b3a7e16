/*
 * Turns marker numbers into names and slots, and trace values into text with their unit. Numbers
 * outside 1 to the reference marker give an empty text or -1, so the 0 that ActiveMarkerNumber
 * returns without a trace can be passed on unchecked.
 */
#include "menus/response/markerpages.h"

#include <array>

#include "core/siformat.h"
#include "core/strings.h"
#include "menus/common/menuhost.h"
#include "model/channel.h"

std::string MarkerNumberText(int n)
{
    if (n == CTraceMarker::kReferenceNumber)
        return LoadResString(StringId::ReferenceMarker);
    if (n < 1 || n > CTraceMarker::kMaxMarkers)
        return "";
    std::string text = LoadResString(StringId::MarkerN);
    const auto at = text.find("%d");
    // A resource text without the placeholder is returned as it stands.
    if (at != std::string::npos)
        text.replace(at, 2, std::to_string(n));
    return text;
}

const char* MarkerCaption(int n)
{
    // Filled on the first call and kept until the program ends, which keeps the returned pointers
    // valid. The texts stay as they were loaded then.
    static const std::array<std::string, CTraceMarker::kReferenceNumber + 1> captions = []
    {
        std::array<std::string, CTraceMarker::kReferenceNumber + 1> texts;
        for (int i = 1; i <= CTraceMarker::kReferenceNumber; ++i)
            texts[size_t(i)] = MarkerNumberText(i);
        return texts;
    }();
    // Entry 0 is never filled, so it serves as the empty caption for numbers out of range.
    return captions[size_t(n >= 1 && n <= CTraceMarker::kReferenceNumber ? n : 0)].c_str();
}

int ActiveMarkerNumber()
{
    const CTrace* t = MenuTrace(-1, -1);
    return t ? t->Markers().GetActiveMarker() : 0;
}

int ActiveMarkerSlot()
{
    const int n = ActiveMarkerNumber();
    return n >= 1 && n <= CTraceMarker::kReferenceNumber ? n - 1 : -1;
}

std::string TraceUnitText(const CTrace& t)
{
    std::string unit;
    FormatFormatValue(unit, t.GetFormatName(), t.GetParameterName());
    return unit;
}

std::string TraceValueText(const CTrace& t, double value)
{
    std::string prefix, text;
    FormatSIValue(value, prefix, text);
    return text + TraceUnitText(t);
}
