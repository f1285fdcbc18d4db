// POSIX sockets behind the network library's socket operations, and errno translation.
#include "libs/network/socket.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <ifaddrs.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "libs/corelibs/base/assert.h"
#include "libs/corelibs/base/log.h"

namespace
{
constexpr i32 SOCKET_SELECT_MAX = 64;
constexpr u32 LISTEN_TIMEOUT_MS = 60000;
constexpr i32 LISTEN_BACKLOG = 5;

sockaddr_in MakeAddress(u32 address, u16 port)
{
    sockaddr_in a;
    std::memset(&a, 0, sizeof(a));
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(address);
    a.sin_port = htons(port);
    return a;
}

ESocketError SetIntOption(SOCKET socket, i32 level, i32 name, i32 value)
{
    if (setsockopt(socket, level, name, &value, sizeof(value)) != 0)
        return SocketErrorFromNative();
    return E_SOCKET_ERROR_OK;
}

ESocketError SetTimeoutOption(SOCKET socket, i32 name, u32 ms)
{
    timeval tv;
    tv.tv_sec = time_t(ms / 1000);
    tv.tv_usec = suseconds_t((ms % 1000) * 1000);
    if (setsockopt(socket, SOL_SOCKET, name, &tv, sizeof(tv)) != 0)
        return SocketErrorFromNative();
    return E_SOCKET_ERROR_OK;
}

ESocketError SetBlocking(SOCKET socket, bool blocking)
{
    i32 flags = fcntl(socket, F_GETFL, 0);
    if (flags < 0)
        return SocketErrorFromNative();
    i32 wanted = blocking ? (flags & ~O_NONBLOCK) : (flags | O_NONBLOCK);
    if (wanted != flags && fcntl(socket, F_SETFL, wanted) != 0)
        return SocketErrorFromNative();
    return E_SOCKET_ERROR_OK;
}

bool IsNonBlocking(SOCKET socket)
{
    i32 flags = fcntl(socket, F_GETFL, 0);
    return flags >= 0 && (flags & O_NONBLOCK) != 0;
}

ESocketError SetLinger(SOCKET socket, bool on, i32 seconds)
{
    linger l;
    l.l_onoff = on ? 1 : 0;
    l.l_linger = seconds;
    if (setsockopt(socket, SOL_SOCKET, SO_LINGER, &l, sizeof(l)) != 0)
        return SocketErrorFromNative();
    return E_SOCKET_ERROR_OK;
}

void CloseSocket(SOCKET socket)
{
    if (socket == INVALID_SOCKET)
        return;
    shutdown(socket, SHUT_RDWR);
    close(socket);
}

// Closes the socket while keeping the errno of the step that failed.
ESocketError FailAndClose(SOCKET socket)
{
    ESocketError error = SocketErrorFromNative();
    close(socket);
    return error;
}
} // namespace

// ---- Errors ----

const char* SocketErrorToString(ESocketError error)
{
    switch (error)
    {
#define VD_SOCKET_ERROR_NAME(name, value)                                                                    \
    case name:                                                                                               \
        return #name;
        SOCKET_ERROR_LIST(VD_SOCKET_ERROR_NAME)
#undef VD_SOCKET_ERROR_NAME
    }
    return "Unknown error-code";
}

ESocketError SocketErrorTranslate(i32 native_error)
{
    switch (native_error)
    {
    case 0:
        return E_SOCKET_ERROR_OK;
    case EINTR:
        return E_SOCKET_ERROR_INTR;
    case EBADF:
        return E_SOCKET_ERROR_BADF;
    case EACCES:
    case EPERM:
        return E_SOCKET_ERROR_ACCES;
    case EFAULT:
        return E_SOCKET_ERROR_FAULT;
    case EINVAL:
        return E_SOCKET_ERROR_INVAL;
    case EMFILE:
        return E_SOCKET_ERROR_MFILE;
#if EWOULDBLOCK != EAGAIN
    case EWOULDBLOCK:
#endif
    case EAGAIN:
        return E_SOCKET_ERROR_WOULDBLOCK;
    case EINPROGRESS:
        return E_SOCKET_ERROR_INPROGRESS;
    case EALREADY:
        return E_SOCKET_ERROR_ALREADY;
    case ENOTSOCK:
        return E_SOCKET_ERROR_NOTSOCK;
    case EPROTOTYPE:
        return E_SOCKET_ERROR_PROTOTYPE;
    case ENOPROTOOPT:
        return E_SOCKET_ERROR_NOPROTOOPT;
    case EPROTONOSUPPORT:
        return E_SOCKET_ERROR_PROTONOSUPPORT;
    case ESOCKTNOSUPPORT:
        return E_SOCKET_ERROR_SOCKTNOSUPPORT;
    case EOPNOTSUPP:
        return E_SOCKET_ERROR_OPNOTSUPP;
    case EAFNOSUPPORT:
        return E_SOCKET_ERROR_AFNOSUPPORT;
    case EADDRINUSE:
        return E_SOCKET_ERROR_ADDRINUSE;
    case EADDRNOTAVAIL:
        return E_SOCKET_ERROR_ADDRNOTAVAIL;
    case ENETDOWN:
        return E_SOCKET_ERROR_NETDOWN;
    case ENETUNREACH:
        return E_SOCKET_ERROR_NETUNREACH;
    case ENETRESET:
        return E_SOCKET_ERROR_NETRESET;
    case ECONNRESET:
        return E_SOCKET_ERROR_CONNRESET;
    case ENOBUFS:
        return E_SOCKET_ERROR_NOBUFS;
    case EISCONN:
        return E_SOCKET_ERROR_ISCONN;
    case ENOTCONN:
        return E_SOCKET_ERROR_NOTCONN;
    case ETOOMANYREFS:
        return E_SOCKET_ERROR_TOOMANYREFS;
    case ETIMEDOUT:
        return E_SOCKET_ERROR_TIMEDOUT;
    case ECONNREFUSED:
        return E_SOCKET_ERROR_CONNREFUSED;
    case ELOOP:
        return E_SOCKET_ERROR_LOOP;
    case ENAMETOOLONG:
        return E_SOCKET_ERROR_NAMETOOLONG;
    case EHOSTUNREACH:
        return E_SOCKET_ERROR_HOSTUNREACH;
    case ENFILE:
        return E_SOCKET_ERROR_NFILE;
    case ENOMEM:
        return E_SOCKET_ERROR_NOMEM;
    case EIO:
        return E_SOCKET_ERROR_IO;
    case ENOENT:
        return E_SOCKET_ERROR_NOENT;
    case ENOTDIR:
        return E_SOCKET_ERROR_NOTDIR;
    case EPIPE:
        return E_SOCKET_ERROR_PIPE;
    default:
        VD_LOG_ERROR("NETWORK", "Failed to translate native error 0x%X to ESocketError", unsigned(native_error));
        return E_SOCKET_ERROR_UNKNOWN_ERROR;
    }
}

ESocketError SocketErrorFromNative()
{
    return SocketErrorTranslate(errno);
}

// ---- System and addresses ----

i32 SocketSystemInit(const SSocketSystemParams*)
{
    // POSIX sockets need no start-up; sends use MSG_NOSIGNAL so a closed peer never raises SIGPIPE.
    return 0;
}

void SocketSystemInit(const SSocketSystemParams* params, i32 count)
{
    if (count < 1)
        return;
    SocketSystemInit(params);
}

void SocketSystemShutdown()
{
}

u32 SocketResolveHost(const char* host)
{
    if (!host)
        return SOCKET_ADDRESS_NONE;
    addrinfo hints;
    std::memset(&hints, 0, sizeof(hints));
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    addrinfo* result = nullptr;
    u32 address = SOCKET_ADDRESS_NONE;
    if (getaddrinfo(host, nullptr, &hints, &result) == 0 && result && result->ai_addr &&
        result->ai_addrlen >= sizeof(sockaddr_in))
        address = ntohl(reinterpret_cast<const sockaddr_in*>(result->ai_addr)->sin_addr.s_addr);
    if (result)
        freeaddrinfo(result);
    return address;
}

u32 SocketParseAddress(const char* text)
{
    in_addr a;
    if (!text || inet_pton(AF_INET, text, &a) != 1)
        return SOCKET_ADDRESS_NONE;
    return ntohl(a.s_addr);
}

ESocketError SocketGetLocalPort(SOCKET socket, u16* port)
{
    *port = 0;
    sockaddr_in a;
    socklen_t length = sizeof(a);
    if (getsockname(socket, reinterpret_cast<sockaddr*>(&a), &length) != 0)
        return SocketErrorFromNative();
    *port = ntohs(a.sin_port);
    return E_SOCKET_ERROR_OK;
}

u32 SocketBroadcastAddress(u32 address, u32 netmask)
{
    if (address == SOCKET_ADDRESS_LOOPBACK)
        return address;
    return address | ~netmask;
}

// ---- TCP client sockets ----

ESocketError ClientSocketConnect(u32 address, u16 port, SOCKET* out)
{
    *out = INVALID_SOCKET;
    SOCKET s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
    if (s < 0)
        return SocketErrorFromNative();
    sockaddr_in a = MakeAddress(address, port);
    i32 result;
    do
        result = connect(s, reinterpret_cast<sockaddr*>(&a), sizeof(a));
    while (result != 0 && errno == EINTR);
    if (result == 0)
    {
        *out = s;
        return E_SOCKET_ERROR_OK;
    }
    ESocketError error = SocketErrorFromNative();
    if (error == E_SOCKET_ERROR_ISCONN || error == E_SOCKET_ERROR_INPROGRESS || error == E_SOCKET_ERROR_ALREADY ||
        error == E_SOCKET_ERROR_WOULDBLOCK)
    {
        *out = s;
        return error;
    }
    close(s);
    return error;
}

ESocketError ClientSocketReceive(SOCKET socket, char* buffer, i32 size, u32* received)
{
    ssize_t n;
    do
        n = recv(socket, buffer, size_t(size > 0 ? size : 0), 0);
    while (n < 0 && errno == EINTR);
    if (n == 0)
        return E_SOCKET_ERROR_SOCKET_CLOSED;
    if (n < 0)
    {
        *received = 0;
        return SocketErrorFromNative();
    }
    *received = u32(n);
    return E_SOCKET_ERROR_OK;
}

ESocketError ClientSocketSend(SOCKET socket, const char* data, i32 size, i32* sent)
{
    ssize_t n;
    do
        n = send(socket, data, size_t(size > 0 ? size : 0), MSG_NOSIGNAL);
    while (n < 0 && errno == EINTR);
    if (n < 0)
    {
        *sent = 0;
        return SocketErrorFromNative();
    }
    *sent = i32(n);
    return E_SOCKET_ERROR_OK;
}

ESocketError ClientSocketSendAll(SOCKET socket, const char* data, u64 length, u32 wait_ms)
{
    while (length > 0)
    {
        i32 piece = length > 0x40000000u ? 0x40000000 : i32(length);
        i32 sent = 0;
        ESocketError error = ClientSocketSend(socket, data, piece, &sent);
        if (error == E_SOCKET_ERROR_WOULDBLOCK)
        {
            bool writable = false;
            ClientSocketSelect(nullptr, 0, nullptr, &socket, 1, &writable, nullptr, 0, nullptr, wait_ms ? wait_ms : 1);
            if (!writable)
                return E_SOCKET_ERROR_TIMEDOUT;
            continue;
        }
        if (error != E_SOCKET_ERROR_OK)
            return error;
        data += sent;
        length -= u64(sent);
    }
    return E_SOCKET_ERROR_OK;
}

void ClientSocketClose(SOCKET socket)
{
    CloseSocket(socket);
}

ESocketError ClientSocketSetBlocking(SOCKET socket, bool blocking)
{
    return SetBlocking(socket, blocking);
}

ESocketError ClientSocketSetLinger(SOCKET socket, bool on, i32 seconds)
{
    return SetLinger(socket, on, seconds);
}

ESocketError ClientSocketSetNoDelay(SOCKET socket, bool on)
{
    return SetIntOption(socket, IPPROTO_TCP, TCP_NODELAY, on ? 1 : 0);
}

ESocketError ClientSocketSetTimeouts(SOCKET socket, u32 receive_ms, u32 send_ms)
{
    ESocketError error = SetTimeoutOption(socket, SO_RCVTIMEO, receive_ms);
    if (error == E_SOCKET_ERROR_OK)
        error = SetTimeoutOption(socket, SO_SNDTIMEO, send_ms);
    return error;
}

bool ClientSocketIsNonBlocking(SOCKET socket)
{
    return IsNonBlocking(socket);
}

namespace
{
ESocketError WaitForSockets(const SOCKET* read, i32 read_count, bool* read_ready, const SOCKET* write,
                            i32 write_count, bool* write_ready, const SOCKET* other, i32 other_count,
                            bool* other_ready, i32 poll_timeout_ms)
{
    read_count = read ? read_count : 0;
    write_count = write ? write_count : 0;
    other_count = other ? other_count : 0;
    if (read_count < 0 || write_count < 0 || other_count < 0 ||
        read_count + write_count + other_count > SOCKET_SELECT_MAX)
        return E_SOCKET_ERROR_INVAL;

    pollfd fds[SOCKET_SELECT_MAX];
    i32 n = 0;
    for (i32 i = 0; i < read_count; ++i)
        fds[n++] = {read[i], POLLIN, 0};
    for (i32 i = 0; i < write_count; ++i)
        fds[n++] = {write[i], POLLOUT, 0};
    for (i32 i = 0; i < other_count; ++i)
        fds[n++] = {other[i], POLLIN, 0};

    i32 result;
    do
        result = poll(fds, nfds_t(n), poll_timeout_ms);
    while (result < 0 && errno == EINTR);
    if (result < 0)
        return SocketErrorFromNative();

    // A socket in error or hung up is "ready": the next receive or send reports what happened.
    const short done = POLLERR | POLLHUP | POLLNVAL;
    n = 0;
    for (i32 i = 0; i < read_count; ++i, ++n)
        if (read_ready)
            read_ready[i] = (fds[n].revents & (POLLIN | done)) != 0;
    for (i32 i = 0; i < write_count; ++i, ++n)
        if (write_ready)
            write_ready[i] = (fds[n].revents & (POLLOUT | done)) != 0;
    for (i32 i = 0; i < other_count; ++i, ++n)
        if (other_ready)
            other_ready[i] = (fds[n].revents & (POLLIN | done)) != 0;
    return E_SOCKET_ERROR_OK;
}
} // namespace

ESocketError ClientSocketSelect(const SOCKET* read, i32 read_count, bool* read_ready, const SOCKET* write,
                                i32 write_count, bool* write_ready, const SOCKET* other, i32 other_count,
                                bool* other_ready, u32 timeout_ms)
{
    i32 poll_timeout = timeout_ms == 0 ? -1 : (timeout_ms > 0x7FFFFFFFu ? 0x7FFFFFFF : i32(timeout_ms));
    return WaitForSockets(read, read_count, read_ready, write, write_count, write_ready, other, other_count,
                          other_ready, poll_timeout);
}

ESocketError SocketWaitReadable(const SOCKET* sockets, i32 count, bool* ready, i32 timeout_ms)
{
    return WaitForSockets(sockets, count, ready, nullptr, 0, nullptr, nullptr, 0, nullptr, timeout_ms < 0 ? -1 : timeout_ms);
}

// ---- TCP listening sockets ----

ESocketError ServerSocketCreate(u16 port, SOCKET* out)
{
    return ServerSocketCreateOn(SOCKET_ADDRESS_LOOPBACK, port, out);
}

ESocketError ServerSocketCreateOn(u32 address, u16 port, SOCKET* out)
{
    *out = INVALID_SOCKET;
    SOCKET s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
    if (s < 0)
        return SocketErrorFromNative();
    ESocketError error = SetBlocking(s, false);
    if (error == E_SOCKET_ERROR_OK)
        error = SetIntOption(s, SOL_SOCKET, SO_REUSEADDR, 1);
    if (error == E_SOCKET_ERROR_OK)
        error = SetTimeoutOption(s, SO_RCVTIMEO, LISTEN_TIMEOUT_MS);
    if (error == E_SOCKET_ERROR_OK)
        error = SetTimeoutOption(s, SO_SNDTIMEO, LISTEN_TIMEOUT_MS);
    if (error != E_SOCKET_ERROR_OK)
    {
        close(s);
        return error;
    }
    sockaddr_in a = MakeAddress(address, port);
    if (bind(s, reinterpret_cast<sockaddr*>(&a), sizeof(a)) != 0)
        return FailAndClose(s);
    if (listen(s, LISTEN_BACKLOG) != 0)
        return FailAndClose(s);
    *out = s;
    return E_SOCKET_ERROR_OK;
}

ESocketError ServerSocketAccept(SOCKET listener, SOCKET* out)
{
    *out = INVALID_SOCKET;
    SOCKET s;
    do
        s = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    while (s < 0 && errno == EINTR);
    if (s < 0)
        return SocketErrorFromNative();
    // Linux does not pass the listener's non-blocking flag on to accepted sockets: they start blocking.
    *out = s;
    return E_SOCKET_ERROR_OK;
}

void ServerSocketClose(SOCKET socket)
{
    CloseSocket(socket);
}

ESocketError ServerSocketSetBlocking(SOCKET socket, bool blocking)
{
    return SetBlocking(socket, blocking);
}

ESocketError ServerSocketSetLinger(SOCKET socket, bool on, i32 seconds)
{
    return SetLinger(socket, on, seconds);
}

ESocketError ServerSocketSetNoDelay(SOCKET socket, bool on)
{
    return SetIntOption(socket, IPPROTO_TCP, TCP_NODELAY, on ? 1 : 0);
}

bool ServerSocketIsNonBlocking(SOCKET socket)
{
    return IsNonBlocking(socket);
}

// ---- UDP sockets ----

ESocketError UdpSocketCreate(u16 port, SOCKET* out)
{
    return UdpSocketCreateOn(SOCKET_ADDRESS_ANY, port, out);
}

ESocketError UdpSocketCreateOn(u32 address, u16 port, SOCKET* out)
{
    *out = INVALID_SOCKET;
    SOCKET s = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP);
    if (s < 0)
        return SocketErrorFromNative();
    SetBlocking(s, false);
    if (SetIntOption(s, SOL_SOCKET, SO_BROADCAST, 1) != E_SOCKET_ERROR_OK)
        return FailAndClose(s);
    sockaddr_in a = MakeAddress(address, port);
    if (bind(s, reinterpret_cast<sockaddr*>(&a), sizeof(a)) != 0)
        return FailAndClose(s);
    *out = s;
    return E_SOCKET_ERROR_OK;
}

ESocketError UdpSocketReceiveFrom(SOCKET socket, void* buffer, i32 size, u32* sender_address, u16* sender_port,
                                  i32* received)
{
    sockaddr_in from;
    socklen_t from_size = sizeof(from);
    ssize_t n;
    do
        n = recvfrom(socket, buffer, size_t(size > 0 ? size : 0), 0, reinterpret_cast<sockaddr*>(&from), &from_size);
    while (n < 0 && errno == EINTR);
    if (n < 0)
    {
        *received = 0;
        return SocketErrorFromNative();
    }
    VD_ASSERT(from_size == sizeof(struct sockaddr_in));
    *received = i32(n);
    if (sender_address)
        *sender_address = ntohl(from.sin_addr.s_addr);
    if (sender_port)
        *sender_port = ntohs(from.sin_port);
    return E_SOCKET_ERROR_OK;
}

ESocketError UdpSocketSendTo(SOCKET socket, u32 address, u16 port, const char* data, i32 size)
{
    sockaddr_in to = MakeAddress(address, port);
    ssize_t n;
    do
        n = sendto(socket, data, size_t(size > 0 ? size : 0), MSG_NOSIGNAL, reinterpret_cast<sockaddr*>(&to),
                   sizeof(to));
    while (n < 0 && errno == EINTR);
    if (n < 0)
        return SocketErrorFromNative();
    return E_SOCKET_ERROR_OK;
}

ESocketError UdpSocketBroadcast(SOCKET socket, u16 port, const char* data, i32 size)
{
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0)
        return SocketErrorFromNative();
    ESocketError error = E_SOCKET_ERROR_OK;
    for (ifaddrs* entry = list; entry && error == E_SOCKET_ERROR_OK; entry = entry->ifa_next)
    {
        if (!entry->ifa_addr || entry->ifa_addr->sa_family != AF_INET || !entry->ifa_netmask)
            continue;
        u32 address = ntohl(reinterpret_cast<const sockaddr_in*>(entry->ifa_addr)->sin_addr.s_addr);
        u32 netmask = ntohl(reinterpret_cast<const sockaddr_in*>(entry->ifa_netmask)->sin_addr.s_addr);
        error = UdpSocketSendTo(socket, SocketBroadcastAddress(address, netmask), port, data, size);
    }
    freeifaddrs(list);
    return error;
}

void UdpSocketClose(SOCKET socket)
{
    CloseSocket(socket);
}

ESocketError UdpSocketSetBlocking(SOCKET socket, bool blocking)
{
    return SetBlocking(socket, blocking);
}

bool UdpSocketIsNonBlocking(SOCKET socket)
{
    return IsNonBlocking(socket);
}

ESocketError UdpSocketSelect(const SOCKET* write, i32 write_count, bool* write_ready, const SOCKET* read,
                             i32 read_count, bool* read_ready, u32 timeout_ms)
{
    return ClientSocketSelect(read, read_count, read_ready, write, write_count, write_ready, nullptr, 0, nullptr,
                              timeout_ms);
}
