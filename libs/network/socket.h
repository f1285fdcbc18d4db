// IPv4 TCP client, TCP listening and UDP sockets over POSIX, host-name resolution, and the one error
// enumeration every socket operation reports.
#pragma once

#include "libs/corelibs/base/types.h"

/// A socket handle (a file descriptor); INVALID_SOCKET when there is none.
typedef i32 SOCKET;
constexpr SOCKET INVALID_SOCKET = -1;

/// IPv4 addresses are host-order 32-bit numbers.
constexpr u32 SOCKET_ADDRESS_NONE = 0xFFFFFFFFu;
constexpr u32 SOCKET_ADDRESS_ANY = 0x00000000u;
constexpr u32 SOCKET_ADDRESS_LOOPBACK = 0x7F000001u;

#define SOCKET_ERROR_LIST(X)                                                                                 \
    X(E_SOCKET_ERROR_OK, 0)                                                                                  \
    X(E_SOCKET_ERROR_MFILE, 1)                                                                               \
    X(E_SOCKET_ERROR_PROTONOSUPPORT, 2)                                                                      \
    X(E_SOCKET_ERROR_ACCES, 3)                                                                               \
    X(E_SOCKET_ERROR_ISCONN, 4)                                                                              \
    X(E_SOCKET_ERROR_NETDOWN, 5)                                                                             \
    X(E_SOCKET_ERROR_INPROGRESS, 6)                                                                          \
    X(E_SOCKET_ERROR_SOCKTNOSUPPORT, 7)                                                                      \
    X(E_SOCKET_ERROR_AFNOSUPPORT, 8)                                                                         \
    X(E_SOCKET_ERROR_NOBUFS, 9)                                                                              \
    X(E_SOCKET_ERROR_PROTOTYPE, 10)                                                                          \
    X(E_SOCKET_ERROR_INVAL, 11)                                                                              \
    X(E_SOCKET_ERROR_NOPROTOOPT, 12)                                                                         \
    X(E_SOCKET_ERROR_ADDRNOTAVAIL, 13)                                                                       \
    X(E_SOCKET_ERROR_TOOMANYREFS, 14)                                                                        \
    X(E_SOCKET_ERROR_FAULT, 15)                                                                              \
    X(E_SOCKET_ERROR_NOTSOCK, 16)                                                                            \
    X(E_SOCKET_ERROR_NETRESET, 17)                                                                           \
    X(E_SOCKET_ERROR_NOTCONN, 18)                                                                            \
    X(E_SOCKET_ERROR_INTR, 19)                                                                               \
    X(E_SOCKET_ERROR_BADF, 20)                                                                               \
    X(E_SOCKET_ERROR_ALREADY, 21)                                                                            \
    X(E_SOCKET_ERROR_ADDRINUSE, 22)                                                                          \
    X(E_SOCKET_ERROR_WOULDBLOCK, 23)                                                                         \
    X(E_SOCKET_ERROR_TIMEDOUT, 24)                                                                           \
    X(E_SOCKET_ERROR_CONNREFUSED, 25)                                                                        \
    X(E_SOCKET_ERROR_HOSTUNREACH, 26)                                                                        \
    X(E_SOCKET_ERROR_NETUNREACH, 27)                                                                         \
    X(E_SOCKET_ERROR_OPNOTSUPP, 28)                                                                          \
    X(E_SOCKET_ERROR_LOOP, 29)                                                                               \
    X(E_SOCKET_ERROR_NAMETOOLONG, 30)                                                                        \
    X(E_SOCKET_ERROR_NOTINITIALISED, 31)                                                                     \
    X(E_SOCKET_ERROR_NFILE, 32)                                                                              \
    X(E_SOCKET_ERROR_NOMEM, 33)                                                                              \
    X(E_SOCKET_ERROR_IO, 34)                                                                                 \
    X(E_SOCKET_ERROR_NOENT, 35)                                                                              \
    X(E_SOCKET_ERROR_NOTDIR, 36)                                                                             \
    X(E_SOCKET_ERROR_UNKNOWN_ERROR, 37)                                                                      \
    X(E_SOCKET_ERROR_PIPE, 38)                                                                               \
    X(E_SOCKET_ERROR_CONNRESET, 39)                                                                          \
    X(E_SOCKET_ERROR_SOCKET_CLOSED, 40)

enum ESocketError : i32
{
#define VD_SOCKET_ERROR_ENUM(name, value) name = value,
    SOCKET_ERROR_LIST(VD_SOCKET_ERROR_ENUM)
#undef VD_SOCKET_ERROR_ENUM
};

/// The enumerator's name; "Unknown error-code" for a value outside the list.
const char* SocketErrorToString(ESocketError error);
inline const char* SocketErrorName(ESocketError error)
{
    return SocketErrorToString(error);
}
/// Translates an errno value; an untranslatable one logs on "NETWORK" and gives UNKNOWN_ERROR.
ESocketError SocketErrorTranslate(i32 native_error);
/// Translates the calling thread's errno.
ESocketError SocketErrorFromNative();

// ---- System and addresses ----

/// Start-up parameters (none are read on Linux).
struct SSocketSystemParams
{
};
/// Prepares the socket layer; 0 on success (always on Linux), 2 on failure.
i32 SocketSystemInit(const SSocketSystemParams* params);
/// As above without a result; does nothing when `count` is below 1.
void SocketSystemInit(const SSocketSystemParams* params, i32 count);
void SocketSystemShutdown();
/// First IPv4 address of a host name (host order), or SOCKET_ADDRESS_NONE.
u32 SocketResolveHost(const char* host);
/// Dotted IPv4 text to an address (host order); SOCKET_ADDRESS_NONE when it is no address (so is
/// 255.255.255.255).
u32 SocketParseAddress(const char* text);
/// The local port a socket is bound to (host order), for sockets bound to port 0.
ESocketError SocketGetLocalPort(SOCKET socket, u16* port);
/// The directed broadcast address of an interface: itself for loopback, else address | ~netmask.
u32 SocketBroadcastAddress(u32 address, u32 netmask);

// ---- TCP client sockets (also the connections a listener accepts) ----

/// Creates a blocking TCP socket and connects it. On ISCONN, INPROGRESS, ALREADY or WOULDBLOCK the
/// socket is handed out with that error; on any other error none is.
ESocketError ClientSocketConnect(u32 address, u16 port, SOCKET* out);
/// One receive. The peer's orderly close gives SOCKET_CLOSED (count not written); a failure gives
/// count 0 and the error (WOULDBLOCK on a non-blocking socket with nothing to read, or when a
/// receive time-out passes).
ESocketError ClientSocketReceive(SOCKET socket, char* buffer, i32 size, u32* received);
/// One send (never raises SIGPIPE); `sent` may be below `size`. Failure: count 0 and the error.
ESocketError ClientSocketSend(SOCKET socket, const char* data, i32 size, i32* sent);
/// Shuts both directions down and closes; INVALID_SOCKET is ignored.
/// Sends every byte, repeating partial sends; on a full non-blocking socket (or a blocking one whose
/// send time-out passed) waits up to `wait_ms` for room, then gives TIMEDOUT. OK or the first error.
ESocketError ClientSocketSendAll(SOCKET socket, const char* data, u64 length, u32 wait_ms);
void ClientSocketClose(SOCKET socket);
ESocketError ClientSocketSetBlocking(SOCKET socket, bool blocking);
ESocketError ClientSocketSetLinger(SOCKET socket, bool on, i32 seconds);
ESocketError ClientSocketSetNoDelay(SOCKET socket, bool on);
/// Send and receive time-outs in milliseconds (0 = none) of a blocking socket.
ESocketError ClientSocketSetTimeouts(SOCKET socket, u32 receive_ms, u32 send_ms);
bool ClientSocketIsNonBlocking(SOCKET socket);
/// Waits until a socket of the lists is ready or `timeout_ms` passed (0 = no limit). `read` and
/// `other` are watched for readability, `write` for writability; each optional flag array tells
/// which sockets are ready. At most 64 sockets in all (INVAL otherwise).
ESocketError ClientSocketSelect(const SOCKET* read, i32 read_count, bool* read_ready, const SOCKET* write,
                                i32 write_count, bool* write_ready, const SOCKET* other, i32 other_count,
                                bool* other_ready, u32 timeout_ms);

/// Waits for readability of `count` sockets (at most 64): `timeout_ms` -1 waits without limit, 0 only
/// looks. A socket in error or closed by its peer reads as ready.
ESocketError SocketWaitReadable(const SOCKET* sockets, i32 count, bool* ready, i32 timeout_ms);

// ---- TCP listening sockets ----

/// A non-blocking listening socket on 127.0.0.1 at `port` (0 picks a free port), with address reuse,
/// 60-second send and receive time-outs and a backlog of 5.
ESocketError ServerSocketCreate(u16 port, SOCKET* out);
/// As ServerSocketCreate on an explicit local address (SOCKET_ADDRESS_ANY for every interface).
ESocketError ServerSocketCreateOn(u32 address, u16 port, SOCKET* out);
/// Accepts one pending connection; WOULDBLOCK when none waits on a non-blocking listener.
ESocketError ServerSocketAccept(SOCKET listener, SOCKET* out);
void ServerSocketClose(SOCKET socket);
ESocketError ServerSocketSetBlocking(SOCKET socket, bool blocking);
ESocketError ServerSocketSetLinger(SOCKET socket, bool on, i32 seconds);
ESocketError ServerSocketSetNoDelay(SOCKET socket, bool on);
bool ServerSocketIsNonBlocking(SOCKET socket);

// ---- UDP sockets ----

/// A non-blocking UDP socket with broadcast allowed, bound to every local interface at `port`
/// (LAN discovery must hear broadcasts).
ESocketError UdpSocketCreate(u16 port, SOCKET* out);
/// As UdpSocketCreate on an explicit local address.
ESocketError UdpSocketCreateOn(u32 address, u16 port, SOCKET* out);
/// One datagram; the sender's address and port (host order) where the pointers are not null.
ESocketError UdpSocketReceiveFrom(SOCKET socket, void* buffer, i32 size, u32* sender_address, u16* sender_port,
                                  i32* received);
ESocketError UdpSocketSendTo(SOCKET socket, u32 address, u16 port, const char* data, i32 size);
/// Sends the datagram to the broadcast address of every local IPv4 interface (loopback: 127.0.0.1).
ESocketError UdpSocketBroadcast(SOCKET socket, u16 port, const char* data, i32 size);
void UdpSocketClose(SOCKET socket);
ESocketError UdpSocketSetBlocking(SOCKET socket, bool blocking);
bool UdpSocketIsNonBlocking(SOCKET socket);
/// ClientSocketSelect over a write list and a read list.
ESocketError UdpSocketSelect(const SOCKET* write, i32 write_count, bool* write_ready, const SOCKET* read,
                             i32 read_count, bool* read_ready, u32 timeout_ms);

// ---- Names the debug servers use ----

inline ESocketError SocketListen(u16 port, SOCKET* out)
{
    return ServerSocketCreate(port, out);
}
inline ESocketError SocketCreateListening(u16 port, SOCKET* out)
{
    return ServerSocketCreate(port, out);
}
inline ESocketError SocketAccept(SOCKET listener, SOCKET* out)
{
    return ServerSocketAccept(listener, out);
}
inline ESocketError SocketSetBlocking(SOCKET socket, bool blocking)
{
    return ClientSocketSetBlocking(socket, blocking);
}
inline ESocketError SocketReceive(SOCKET socket, char* buffer, i32 size, u32* received)
{
    return ClientSocketReceive(socket, buffer, size, received);
}
inline ESocketError SocketSend(SOCKET socket, const char* data, i32 size, i32* sent)
{
    return ClientSocketSend(socket, data, size, sent);
}
inline void SocketClose(SOCKET socket)
{
    ClientSocketClose(socket);
}
