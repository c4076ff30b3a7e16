#pragma once
// Remote commands against a main window under test, as a link delivers them.
#include <QCoreApplication>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "remote/core/scpicommandrecord.h"
#include "remote/core/scpimessage.h"
#include "remote/core/scpireply.h"
#include "remote/scpiprogramregistry.h"

// The messages run on a link thread, as they do over TCP, while the calling
// thread runs the window's event loop; the replies of the messages come back.
inline std::string RunRemote(const std::vector<std::string>& messages)
{
    static ScpiProgramRegistry registry;
    std::string out;
    std::mutex lock;
    ScpiSetReplySink(kScpiSourceTcp,
                     [&](const char* b, std::size_t n)
                     {
                         std::lock_guard hold(lock);
                         out.append(b, n);
                     });
    std::atomic<bool> done{false};
    std::thread link(
        [&]
        {
            for (const std::string& m : messages)
                ScpiExecuteTcpMessage(registry, m);
            done = true;
        });
    while (!done)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    link.join();
    QCoreApplication::processEvents(); // what the commands queued for the keys
    ScpiSetReplySink(kScpiSourceTcp, nullptr);
    std::lock_guard hold(lock);
    return out;
}
