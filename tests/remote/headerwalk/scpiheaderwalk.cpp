// Decodes every command read from the standard input (one a line) against a
// host of two preset channels and prints what each leaves behind (see
// scpidecodeoutcome.h), one line a command: the same corpus run through two
// builds shows any change in how a header decodes (compare-walks compares
// the two outputs). corpus.txt holds the headers of every table: gathered
// by a coverage-guided walk over the decoder (each node changed to every
// keyword of the tables, suffixed, with and without '?', with parameters of
// each kind), kept where a command reached new code or a new outcome.
#include <iostream>
#include <string>

#include "remote/scpirecordinghost.h"
#include "scpidecodeoutcome.h"

int main()
{
    CTestHost host;
    host.MakeChannels(2);
    CTestMenuHost pages(host);
    ScpiSetHost(&host);
    SetMenuHost(&pages);
    scpiwalk::InstallSink();
    std::string line;
    while (std::getline(std::cin, line))
        std::cout << scpiwalk::Escaped(line) << '\t' << scpiwalk::Describe(line) << '\n';
    ScpiSetReplySink(kScpiSourceTcp, nullptr);
    SetMenuHost(nullptr);
    ScpiSetHost(nullptr);
    return 0;
}
