/*
 * Holds the numbers, structs and conversion functions that both ends of a VXI-11 call must agree
 * on. A call is chosen by program, version and procedure number; its argument is decoded into a
 * Parms struct and its result encoded from a Resp or Error struct. XdrProc turns the matching xdr_
 * function into the type the RPC library expects. The structs are plain data that own nothing by
 * themselves, so whoever decodes into one must also free what the library allocated for it.
 */
#pragma once

// The messages of the VXI-11 core, abort and interrupt channels (ONC RPC,
// XDR encoding), as the public VXI-11 protocol defines them.
#include <rpc/rpc.h>

inline constexpr unsigned long kDeviceAsyncProgram = 0x0607B0;
inline constexpr unsigned long kDeviceCoreProgram = 0x0607AF;
inline constexpr unsigned long kDeviceIntrProgram = 0x0607B1;
inline constexpr unsigned long kVxi11Version = 1;

enum Vxi11Procedure : unsigned long
{
    kCreateLink = 10,
    kDeviceWrite = 11,
    kDeviceRead = 12,
    kDeviceReadStb = 13,
    kDeviceTrigger = 14,
    kDeviceClear = 15,
    kDeviceRemote = 16,
    kDeviceLocal = 17,
    kDeviceLock = 18,
    kDeviceUnlock = 19,
    kDeviceEnableSrq = 20,
    kDeviceDocmd = 22,
    kDestroyLink = 23,
    kCreateIntrChan = 25,
    kDestroyIntrChan = 26,
    // Procedure numbers count within one program: this one belongs to kDeviceAsyncProgram and
    // kDeviceIntrSrq to kDeviceIntrProgram, the others to the core program.
    kDeviceAbort = 1,
    kDeviceIntrSrq = 30,
};

// Error codes of the replies.
enum : long
{
    kVxiNoError = 0,
    kVxiDeviceNotAccessible = 3,
    kVxiInvalidLink = 4,
    kVxiParameterError = 5,
    kVxiChannelNotEstablished = 6,
    kVxiNotSupported = 8,
    kVxiOutOfResources = 9,
    kVxiIoError = 17,
    kVxiAbort = 23,
};

// Reasons of a device_read reply.
enum : long
{
    // The reasons are separate bits and can be combined: a read that fills the requested count
    // with the last byte of the message gives 1 | 4 = 5.
    kVxiReasonReqCnt = 1,
    kVxiReasonChr = 2,
    kVxiReasonEnd = 4,
};

// Flags of device_write.
enum : long
{
    // A single bit in the flags word, to be tested with a mask as other flags may be set beside
    // it. Without it, the data is only a part of a message that further writes continue.
    kVxiFlagEnd = 8,
};

struct Create_LinkParms
{
    long clientId;
    bool_t lockDevice;
    u_long lock_timeout;
    char* device;
};
struct Create_LinkResp
{
    long error;
    long lid;
    u_short abortPort;
    u_long maxRecvSize;
};
struct Device_WriteParms
{
    long lid;
    u_long io_timeout;
    u_long lock_timeout;
    long flags;
    u_int data_len;
    // Counted by data_len and not null-terminated, so it must not be handled as a C string.
    char* data_val;
};
struct Device_WriteResp
{
    long error;
    u_long size;
};
struct Device_ReadParms
{
    long lid;
    u_long requestSize;
    u_long io_timeout;
    u_long lock_timeout;
    long flags;
    char termChar;
};
struct Device_ReadResp
{
    long error;
    long reason;
    u_int data_len;
    // Encoding only reads these bytes, but xdr_free on this struct would free them, so in that
    // case they must come from the heap.
    char* data_val;
};
struct Device_ReadStbResp
{
    long error;
    u_char stb;
};
struct Device_GenericParms
{
    long lid;
    long flags;
    u_long lock_timeout;
    u_long io_timeout;
};
struct Device_Error
{
    long error;
};
struct Device_LockParms
{
    long lid;
    long flags;
    u_long lock_timeout;
};
struct Device_EnableSrqParms
{
    long lid;
    bool_t enable;
    u_int handle_len;
    char* handle_val;
};
struct Device_DocmdParms
{
    long lid;
    long flags;
    u_long io_timeout;
    u_long lock_timeout;
    long cmd;
    bool_t network_order;
    long datasize;
    u_int data_in_len;
    char* data_in_val;
};
struct Device_DocmdResp
{
    long error;
    u_int data_out_len;
    char* data_out_val;
};
struct Device_RemoteFunc
{
    u_long hostAddr;
    u_short hostPort;
    u_long progNum;
    u_long progVers;
    // Stays an int, as its conversion function accesses it through an enum_t pointer.
    int progFamily;
};
struct Device_SrqParms
{
    u_int handle_len;
    char* handle_val;
};

bool_t xdr_Create_LinkParms(XDR*, Create_LinkParms*);
bool_t xdr_Create_LinkResp(XDR*, Create_LinkResp*);
bool_t xdr_Device_WriteParms(XDR*, Device_WriteParms*);
bool_t xdr_Device_WriteResp(XDR*, Device_WriteResp*);
bool_t xdr_Device_ReadParms(XDR*, Device_ReadParms*);
bool_t xdr_Device_ReadResp(XDR*, Device_ReadResp*);
bool_t xdr_Device_ReadStbResp(XDR*, Device_ReadStbResp*);
bool_t xdr_Device_GenericParms(XDR*, Device_GenericParms*);
bool_t xdr_Device_Error(XDR*, Device_Error*);
bool_t xdr_Device_LockParms(XDR*, Device_LockParms*);
bool_t xdr_Device_EnableSrqParms(XDR*, Device_EnableSrqParms*);
bool_t xdr_Device_DocmdParms(XDR*, Device_DocmdParms*);
bool_t xdr_Device_DocmdResp(XDR*, Device_DocmdResp*);
bool_t xdr_Device_RemoteFunc(XDR*, Device_RemoteFunc*);
bool_t xdr_Device_SrqParms(XDR*, Device_SrqParms*);
bool_t xdr_Device_Link(XDR*, long*);

// The casts the RPC library's generic routines take.
template <typename T> xdrproc_t XdrProc(bool_t (*f)(XDR*, T*))
{
    // The template accepts only functions of the form bool_t(XDR*, T*), but the cast drops T. From
    // there on the compiler no longer checks that the data pointer passed beside the function
    // points to the matching struct.
    return reinterpret_cast<xdrproc_t>(f);
}
