// Web-socket endpoints over the network library's web-socket server.
#include "components/devtools/websocketendpoints.h"

#include <cstring>

#include "libs/network/websocket.h"

namespace
{
CWebSocketRegistrar* s_FirstRegistrar = nullptr;
} // namespace

CWebSocketConnection::~CWebSocketConnection()
{
    if (m_Client)
        WebSocketClientClose(m_Client);
}

bool CWebSocketConnection::OnMessage(const SWebSocketMessage&)
{
    return true;
}

void CWebSocketConnection::SendText(const char* text)
{
    if (m_Client)
        WebSocketClientSend(m_Client, text, std::strlen(text), false);
}

CWebSocketRegistrar::CWebSocketRegistrar() : m_Next(nullptr)
{
    // Appended, so that registrars run in the order they were made.
    CWebSocketRegistrar** link = &s_FirstRegistrar;
    while (*link)
        link = &(*link)->m_Next;
    *link = this;
}

CWebSocketRegistrar::~CWebSocketRegistrar()
{
    for (CWebSocketRegistrar** link = &s_FirstRegistrar; *link; link = &(*link)->m_Next)
    {
        if (*link == this)
        {
            *link = m_Next;
            break;
        }
    }
}

CWebSocketServer::CWebSocketServer(u16 port)
{
    SWebSocketServerParams params;
    WebSocketServerParamsInit(&params);
    params.m_Port = port;
    params.m_MaxClients = 8;
    params.m_BufferSize = 262140;
    // Loopback listener and loopback origins only (the library's defaults), stated here on purpose.
    params.m_BindAddress = SOCKET_ADDRESS_LOOPBACK;
    params.m_AllowAnyOrigin = false;
    params.m_AcceptCallback = &CWebSocketServer::OnHandshake;
    params.m_ConnectCallback = &CWebSocketServer::OnOpen;
    params.m_MessageCallback = &CWebSocketServer::OnMessage;
    params.m_CloseCallback = &CWebSocketServer::OnClose;
    if (WebSocketServerStart(&params, &m_Server) != 0)
        m_Server = nullptr;
    if (m_Server)
        WebSocketServerSetUserData(m_Server, this);
    for (CWebSocketRegistrar* registrar = s_FirstRegistrar; registrar; registrar = registrar->m_Next)
        registrar->Register(*this);
}

CWebSocketServer::~CWebSocketServer()
{
    if (m_Server)
        WebSocketServerDestroy(m_Server);
}

void CWebSocketServer::Update()
{
    if (m_Server)
        WebSocketServerUpdate(m_Server);
}

u16 CWebSocketServer::GetPort() const
{
    return m_Server ? WebSocketServerGetPort(m_Server) : 0;
}

bool CWebSocketServer::OnHandshake(const SWebSocketAcceptInfo* info)
{
    CWebSocketServer* self = static_cast<CWebSocketServer*>(WebSocketServerGetUserData(WebSocketClientGetServer(info->m_Client)));
    if (!self || !info->m_Path)
        return false;
    auto found = self->m_Factories.find(info->m_Path);
    if (found == self->m_Factories.end())
        return false;
    CWebSocketConnection* connection = found->second->Create(info->m_Client);
    if (!connection)
        return false;
    WebSocketClientSetUserData(info->m_Client, connection);
    return true;
}

void CWebSocketServer::OnOpen(SWebSocketClient* client)
{
    if (CWebSocketConnection* connection = static_cast<CWebSocketConnection*>(WebSocketClientGetUserData(client)))
        connection->OnOpen();
}

bool CWebSocketServer::OnMessage(const SWebSocketMessage* message)
{
    CWebSocketConnection* connection = static_cast<CWebSocketConnection*>(WebSocketClientGetUserData(message->m_Client));
    if (connection && !connection->OnMessage(*message))
    {
        WebSocketClientClose(message->m_Client);
        return false;
    }
    return true;
}

void CWebSocketServer::OnClose(SWebSocketClient* client)
{
    CWebSocketConnection* connection = static_cast<CWebSocketConnection*>(WebSocketClientGetUserData(client));
    WebSocketClientSetUserData(client, nullptr);
    delete connection;
}
