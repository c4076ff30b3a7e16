// Port-extension settings of a channel. Plain fields: the pages and remote
// handlers write them, the per-point correction reads them; each setter
// returns the port it was given.
#include "model/graphdlgcontainer.h"

int CGraphDlgContainer::SetPortExtState(int on)
{
    m_bPortExtOn = on;
    return on;
}

#define PORT_SETTER(name, member, type)                                                                      \
    int CGraphDlgContainer::name(int port, type v)                                                           \
    {                                                                                                        \
        member[size_t(port)] = v;                                                                            \
        return port;                                                                                         \
    }

PORT_SETTER(SetPortExtValue, m_dPortExtDelay, double)
PORT_SETTER(SetPortLoss1On, m_bPortLoss1On, int)
PORT_SETTER(SetPortLoss1, m_dPortLoss1, double)
PORT_SETTER(SetPortFreq1, m_dPortFreq1, double)
PORT_SETTER(SetPortLoss2On, m_bPortLoss2On, int)
PORT_SETTER(SetPortLoss2, m_dPortLoss2, double)
PORT_SETTER(SetPortFreq2, m_dPortFreq2, double)
PORT_SETTER(SetPortLossAtDc, m_dPortLossAtDc, double)
PORT_SETTER(SetAutoPortExtSelected, m_bAutoPortExtSel, int)

#undef PORT_SETTER
