/*
 * Answers one client's bridge requests in turn until a transfer fails: a fixed head and its
 * payload go to the module, whose status, count and payload make up the reply.
 */
#include "sim/ecalserver.h"

#include "platform/usbspiwire.h"

namespace sim
{

void CEcalServer::Serve(int client)
{
    Bytes payload;
    for (;;)
    {
        uint8_t head[usbspiwire::kRequestHead];
        if (!ReadExact(client, head, sizeof head))
            return;
        const uint32_t n = GetU32(head + 20);
        // The length comes from the client, so it is checked before the buffer grows to it.
        if (n > usbspiwire::kMaxPayload)
            return;
        payload.resize(n);
        if (n && !ReadExact(client, payload.data(), n))
            return;
        const CEcalModule::Answer a = m_module.Handle(head[0], GetU32(head + 4), GetU32(head + 8),
                                                      GetU32(head + 12), GetU32(head + 16), payload);
        uint8_t reply[usbspiwire::kAnswerHead];
        PutI32(reply, a.status);
        PutU32(reply + 4, a.count);
        PutU32(reply + 8, uint32_t(a.payload.size()));
        if (!WriteAll(client, reply, sizeof reply) ||
            (!a.payload.empty() && !WriteAll(client, a.payload.data(), a.payload.size())))
            return;
    }
}

} // namespace sim
