/*
 * Converts the VXI-11 messages to and from their XDR form. Each function serves encoding, decoding
 * and freeing alike, as the operation set in the XDR handle decides, so the order of its calls is
 * the order on the wire. The && chains stop at the first field that fails and return false,
 * leaving the later fields untouched. Before decoding, the string and byte pointers must be null,
 * so that the library allocates their memory; xdr_free with the same function releases it.
 */
#include "remote/transport/vxi11xdr.h"

namespace
{
// Largest opaque field accepted from a client: one device_write message.
constexpr u_int kMaxData = 0x100000 + 16;
} // namespace

// A bare link id without a struct; it takes four bytes on the wire even where long has eight.
bool_t xdr_Device_Link(XDR* x, long* v)
{
    return xdr_long(x, v);
}

bool_t xdr_Create_LinkParms(XDR* x, Create_LinkParms* p)
{
    // A device name of 256 characters still passes, the ending null not counted; a longer one
    // fails the whole message.
    return xdr_long(x, &p->clientId) && xdr_bool(x, &p->lockDevice) && xdr_u_long(x, &p->lock_timeout) &&
           xdr_string(x, &p->device, 256);
}

bool_t xdr_Create_LinkResp(XDR* x, Create_LinkResp* p)
{
    return xdr_long(x, &p->error) && xdr_long(x, &p->lid) && xdr_u_short(x, &p->abortPort) &&
           xdr_u_long(x, &p->maxRecvSize);
}

bool_t xdr_Device_WriteParms(XDR* x, Device_WriteParms* p)
{
    // The limit is 1,048,592 data bytes; one more and decoding returns false.
    return xdr_long(x, &p->lid) && xdr_u_long(x, &p->io_timeout) && xdr_u_long(x, &p->lock_timeout) &&
           xdr_long(x, &p->flags) && xdr_bytes(x, &p->data_val, &p->data_len, kMaxData);
}

bool_t xdr_Device_WriteResp(XDR* x, Device_WriteResp* p)
{
    return xdr_long(x, &p->error) && xdr_u_long(x, &p->size);
}

bool_t xdr_Device_ReadParms(XDR* x, Device_ReadParms* p)
{
    return xdr_long(x, &p->lid) && xdr_u_long(x, &p->requestSize) && xdr_u_long(x, &p->io_timeout) &&
           xdr_u_long(x, &p->lock_timeout) && xdr_long(x, &p->flags) && xdr_char(x, &p->termChar);
}

bool_t xdr_Device_ReadResp(XDR* x, Device_ReadResp* p)
{
    // The bytes are padded to a multiple of four: a reply of 5 bytes takes 4 + 4 + 4 + 8 = 20 on
    // the wire.
    return xdr_long(x, &p->error) && xdr_long(x, &p->reason) && xdr_bytes(x, &p->data_val, &p->data_len, ~0u);
}

bool_t xdr_Device_ReadStbResp(XDR* x, Device_ReadStbResp* p)
{
    return xdr_long(x, &p->error) && xdr_u_char(x, &p->stb);
}

bool_t xdr_Device_GenericParms(XDR* x, Device_GenericParms* p)
{
    // lock_timeout comes before io_timeout here, the reverse of the write, read and docmd
    // messages. Both have the same type, so a swap would compile and silently exchange the two
    // values.
    return xdr_long(x, &p->lid) && xdr_long(x, &p->flags) && xdr_u_long(x, &p->lock_timeout) &&
           xdr_u_long(x, &p->io_timeout);
}

bool_t xdr_Device_Error(XDR* x, Device_Error* p)
{
    return xdr_long(x, &p->error);
}

bool_t xdr_Device_LockParms(XDR* x, Device_LockParms* p)
{
    return xdr_long(x, &p->lid) && xdr_long(x, &p->flags) && xdr_u_long(x, &p->lock_timeout);
}

bool_t xdr_Device_EnableSrqParms(XDR* x, Device_EnableSrqParms* p)
{
    return xdr_long(x, &p->lid) && xdr_bool(x, &p->enable) &&
           xdr_bytes(x, &p->handle_val, &p->handle_len, 40);
}

bool_t xdr_Device_DocmdParms(XDR* x, Device_DocmdParms* p)
{
    return xdr_long(x, &p->lid) && xdr_long(x, &p->flags) && xdr_u_long(x, &p->io_timeout) &&
           xdr_u_long(x, &p->lock_timeout) && xdr_long(x, &p->cmd) && xdr_bool(x, &p->network_order) &&
           xdr_long(x, &p->datasize) && xdr_bytes(x, &p->data_in_val, &p->data_in_len, kMaxData);
}

bool_t xdr_Device_DocmdResp(XDR* x, Device_DocmdResp* p)
{
    return xdr_long(x, &p->error) && xdr_bytes(x, &p->data_out_val, &p->data_out_len, ~0u);
}

bool_t xdr_Device_RemoteFunc(XDR* x, Device_RemoteFunc* p)
{
    // xdr_enum wants an enum_t pointer; enum_t is an int in the RPC library, so the cast does not
    // change the size read or written.
    return xdr_u_long(x, &p->hostAddr) && xdr_u_short(x, &p->hostPort) && xdr_u_long(x, &p->progNum) &&
           xdr_u_long(x, &p->progVers) && xdr_enum(x, reinterpret_cast<enum_t*>(&p->progFamily));
}

bool_t xdr_Device_SrqParms(XDR* x, Device_SrqParms* p)
{
    return xdr_bytes(x, &p->handle_val, &p->handle_len, ~0u);
}
