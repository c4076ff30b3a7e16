// libFuzzer target: program messages through the splitter (both links), the
// start-up gate, the header decoder, the parameter parsers and the executors
// of every command group, against a host with one real channel object. Any crash, hang, leak
// or undefined behaviour is a finding.
#include <cstddef>
#include <cstdint>
#include <string>

#include "remote/commands/scpimeasure.h"
#include "remote/core/scpicommandrecord.h"
#include "remote/core/scpidecoder.h"
#include "remote/core/scpierrorqueue.h"
#include "remote/core/scpimessage.h"
#include "remote/core/scpiparams.h"
#include "remote/core/scpireply.h"
#include "remote/core/scpisplitter.h"
#include "remote/core/scpistartup.h"
#include "remote/scpiprogramregistry.h"
#include "remote/scpirecordinghost.h"

namespace
{
std::size_t g_sent = 0;

void Setup()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    ScpiSetReplySink(kScpiSourceTcp, [](const char*, std::size_t n) { g_sent += n; });
}

void ParseNodes(const std::string& message)
{
    ScpiCommandList commands;
    int queries = 0;
    SplitProgramMessage(message, ScpiLink::Vxi11, commands, queries);
    for (const ScpiNodeList& nodes : commands)
        for (const std::string& node : nodes)
        {
            int i = 0;
            double d = 0;
            std::string s;
            ScpiParseInt(node, 1, i);
            ScpiParseBool(node, 4, i);
            ScpiParseReal(node, 3, d);
            ScpiParseString(nodes, node, 4, s);
            ScpiGetHeaderSuffix(node, 4, i);
            ScpiCommandRecord record;
            ScpiSplitList(node);
            ScpiParseErrorTermData(node, record);
            ScpiParseErrorTermSelector(node, record);
        }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Setup();
    const std::string message(reinterpret_cast<const char*>(data), size);
    ParseNodes(message);

    // A fresh host and channel for every input, so that an input reproduces
    // on its own. Making a channel is most of the time an input takes, so
    // there is only one.
    CTestHost host;
    host.MakeChannels(1);
    // The page setters the handlers call see the same channel.
    CTestMenuHost pages(host);
    ScpiSetHost(&host);
    SetMenuHost(&pages);
    // First as while the program starts (the commands that need nothing of
    // the window run, the others are refused), then as once it runs.
    static ScpiProgramRegistry registry;
    ScpiBeginStartUp(0);
    ScpiExecuteTcpMessage(registry, message);
    ScpiEndStartUp();
    RemoteModeFlag = 1;
    ScpiExecuteTcpMessage(registry, message);
    // A calibration standard measures on its own thread, against this host.
    ScpiJoinCalStandard();
    SetMenuHost(nullptr);
    ScpiSetHost(nullptr);

    g_ScpiErrorQueue.Clear();
    ScpiDataFormat = kScpiFormatAscii;
    ScpiByteOrder = kScpiOrderNormal;
    RemoteHookEnabled = 0;
    return 0;
}
