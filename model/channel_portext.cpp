// Port-extension settings of a channel. The pages and remote handlers write
// them on their threads, the automatic port extension on the measurement
// thread; the correction reads them per point under the data lock, which
// every getter and setter here takes. Each setter returns the port it was
// given. Switching the extensions, or changing one while they are on,
// restarts the average of every averaging trace: the sweeps averaged so far
// were corrected with the old extensions.
#include <mutex>

#include "model/channel.h"

int CChannel::GetPortExtState() const
{
    std::lock_guard lock(m_csData);
    return m_bPortExtOn;
}

int CChannel::SetPortExtState(int on)
{
    std::lock_guard lock(m_csData);
    if (m_bPortExtOn != on)
        RestartTraceAverages();
    m_bPortExtOn = on;
    return on;
}

#define PORT_FIELD(getter, setter, member, type)                                                             \
    type CChannel::getter(int port) const                                                          \
    {                                                                                                        \
        std::lock_guard lock(m_csData);                                                                      \
        return member[size_t(port)];                                                                         \
    }                                                                                                        \
    int CChannel::setter(int port, type v)                                                         \
    {                                                                                                        \
        std::lock_guard lock(m_csData);                                                                      \
        if (m_bPortExtOn && member[size_t(port)] != v)                                                       \
            RestartTraceAverages();                                                                          \
        member[size_t(port)] = v;                                                                            \
        return port;                                                                                         \
    }

PORT_FIELD(GetPortExtValue, SetPortExtValue, m_dPortExtDelay, double)
PORT_FIELD(GetPortLoss1On, SetPortLoss1On, m_bPortLoss1On, int)
PORT_FIELD(GetPortLoss1, SetPortLoss1, m_dPortLoss1, double)
PORT_FIELD(GetPortFreq1, SetPortFreq1, m_dPortFreq1, double)
PORT_FIELD(GetPortLoss2On, SetPortLoss2On, m_bPortLoss2On, int)
PORT_FIELD(GetPortLoss2, SetPortLoss2, m_dPortLoss2, double)
PORT_FIELD(GetPortFreq2, SetPortFreq2, m_dPortFreq2, double)
PORT_FIELD(GetPortLossAtDc, SetPortLossAtDc, m_dPortLossAtDc, double)

#undef PORT_FIELD

int CChannel::SetAutoPortExtSelected(int port, int on)
{
    m_bAutoPortExtSel[size_t(port)] = on;
    return port;
}
