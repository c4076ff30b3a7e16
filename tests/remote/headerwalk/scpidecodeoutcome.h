#pragma once
// What decoding one command leaves behind, as one line of text: the result,
// the record, the prepared nodes, the lists some decoders fill, the executor
// the code goes to, the queued errors and any reply sent while decoding;
// then what the start-up gate does with the same command. Two builds that
// print the same line for a command decode it alike.
#include <cstdio>
#include <string>

#include "remote/core/scpicommandrecord.h"
#include "remote/core/scpidecoder.h"
#include "remote/core/scpierrorqueue.h"
#include "remote/core/scpiparams.h"
#include "remote/core/scpiregistry.h"
#include "remote/core/scpireply.h"
#include "remote/core/scpisplitter.h"
#include "remote/core/scpistartup.h"
#include "remote/scpiprogramregistry.h"

namespace scpiwalk
{
inline std::string Escaped(const std::string& text)
{
    std::string out;
    for (const char c : text)
    {
        const auto u = static_cast<unsigned char>(c);
        if (c == '\\' || c == '"')
            out += '\\', out += c;
        else if (u < 0x20 || u >= 0x7f)
        {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02x", u);
            out += hex;
        }
        else
            out += c;
    }
    return out;
}

// The walk's registry, with the program's groups.
inline ScpiRegistry& WalkRegistry()
{
    static ScpiProgramRegistry registry;
    return registry;
}

// The group whose executor runs the code.
inline const char* GroupName(std::uint32_t code)
{
    const ScpiCommandGroup* group = WalkRegistry().GroupOfCode(code);
    return group ? group->name : "none";
}

// Captures what the commands send while they decode.
inline std::string& SentText()
{
    static std::string sent;
    return sent;
}

inline void InstallSink()
{
    ScpiSetReplySink(kScpiSourceTcp, [](const char* b, std::size_t n) { SentText().append(b, n); });
}

inline std::string DrainErrors()
{
    std::string out = "[";
    for (;;)
    {
        std::string reply;
        ScpiSystemErrorQuery(reply);
        if (reply.rfind("+0,", 0) == 0)
            break;
        out += "\"" + Escaped(reply) + "\"";
    }
    return out + "]";
}

inline std::string Describe(const std::string& command)
{
    char number[64];
    std::string out;
    ScpiNodeList nodes;
    SplitHeaderNodes(command, nodes);

    // The decoder as a link runs it after the start-up gate.
    g_ScpiErrorQueue.Clear();
    SentText().clear();
    ScpiCommandSource = kScpiSourceTcp;
    ScpiRegistry& registry = WalkRegistry();
    ScpiCommandRecord record;
    record.Reset();
    const int ok = ScpiDecodeHeader(registry, nodes, record);
    std::snprintf(number, sizeof number, "ok=%d code=%u", ok, record.code);
    out += number;
    out += " group=\"";
    out += GroupName(record.code);
    out += "\"";
    std::snprintf(number, sizeof number, " ch=%d tr=%d mk=%d i1=%d i2=%d iv=%d rv=%.17g", record.channel,
                  record.trace, record.marker, record.index1, record.index2, record.intValue,
                  record.realValue);
    out += number;
    out += " tx=\"" + Escaped(record.text) + "\"";
    out += " nodes=[";
    for (const std::string& node : record.header)
        out += "\"" + Escaped(node) + "\"";
    out += "] path=\"" + Escaped(record.headerPath) + "\"";
    out += " list=[";
    for (const std::string& item : record.parameters)
        out += "\"" + Escaped(item) + "\"";
    out += "]";
    if (record.errorTerms)
    {
        const ScpiErrorTermDataRecord& d = *record.errorTerms;
        std::snprintf(number, sizeof number, " terms=%d,%d,%d,%d:", d.firstIndex, d.secondIndex, d.kind,
                      d.count);
        out += number;
        for (int i = 0; i < d.count && i < int(d.values.size()); ++i)
        {
            std::snprintf(number, sizeof number, "%a,%a;", double(d.values[size_t(i)].real()),
                          double(d.values[size_t(i)].imag()));
            out += number;
        }
    }
    std::snprintf(number, sizeof number, " sel=%d,%d,%d", record.errorTermSelector.kind,
                  record.errorTermSelector.firstIndex, record.errorTermSelector.secondIndex);
    out += number;
    out += " err=" + DrainErrors();
    out += " sent=\"" + Escaped(SentText()) + "\"";

    // The start-up gate with the same command.
    SentText().clear();
    ScpiBeginStartUp(0);
    const bool handled = ScpiRunIfStarting(registry, nodes);
    ScpiEndStartUp();
    out += handled ? " start=handled" : " start=passed";
    out += " serr=" + DrainErrors();
    out += " ssent=\"" + Escaped(SentText()) + "\"";
    return out;
}
} // namespace scpiwalk
