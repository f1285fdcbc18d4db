// Web-socket endpoints for browser developer tools: request paths map to connection factories, each
// accepted client gets its own connection object, and the client's open, message and close events are
// routed to it. Loopback only; browsers must come from a loopback or file origin.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "libs/corelibs/base/types.h"

struct SWebSocketServer;
struct SWebSocketClient;
struct SWebSocketMessage;
class CWebSocketServer;

/// One client's connection; derived classes react to its messages.
class CWebSocketConnection
{
public:
    explicit CWebSocketConnection(SWebSocketClient* client) : m_Client(client) {}
    /// Asks the network library to close the client.
    virtual ~CWebSocketConnection();
    CWebSocketConnection(const CWebSocketConnection&) = delete;
    CWebSocketConnection& operator=(const CWebSocketConnection&) = delete;

    /// After the upgrade answer went out.
    virtual void OnOpen() {}
    /// One text or binary message; false closes the client.
    virtual bool OnMessage(const SWebSocketMessage& message);

    /// Sends the text as one text frame; a failure marks the client for closing.
    void SendText(const char* text);
    SWebSocketClient* GetClient() const { return m_Client; }

protected:
    SWebSocketClient* m_Client;
};

/// Adds factories to every new server (static objects link themselves into a process-wide list).
class CWebSocketRegistrar
{
public:
    CWebSocketRegistrar();
    virtual ~CWebSocketRegistrar();
    virtual void Register(CWebSocketServer& server) = 0;

private:
    friend class CWebSocketServer;
    CWebSocketRegistrar* m_Next;
};

class CWebSocketServer
{
public:
    class IConnectionFactory
    {
    public:
        virtual ~IConnectionFactory() {}
        /// A new connection for the client, or null to refuse it.
        virtual CWebSocketConnection* Create(SWebSocketClient* client) = 0;
    };
    template <class T>
    class TConnectionFactory : public IConnectionFactory
    {
    public:
        CWebSocketConnection* Create(SWebSocketClient* client) override { return new T(client); }
    };

    /// Starts the network library's server on 127.0.0.1 at the port (0 picks a free one) with at most
    /// 8 clients and 262140-byte client buffers, then lets every registrar add its factories.
    explicit CWebSocketServer(u16 port);
    /// Drops every client (destroying their connections) and frees the factories.
    ~CWebSocketServer();
    CWebSocketServer(const CWebSocketServer&) = delete;
    CWebSocketServer& operator=(const CWebSocketServer&) = delete;

    /// Serves the path with connections of class T; replaces a factory of the same path.
    template <class T>
    void AddFactory(const char* path)
    {
        m_Factories[path] = std::make_unique<TConnectionFactory<T>>();
    }
    /// One pass of the network server (accept, read, dispatch); nothing when it failed to start.
    void Update();
    /// False when the network server could not start.
    bool IsRunning() const { return m_Server != nullptr; }
    /// The port listened on (0 when not running).
    u16 GetPort() const;

private:
    static bool OnHandshake(const struct SWebSocketAcceptInfo* info);
    static void OnOpen(SWebSocketClient* client);
    static bool OnMessage(const SWebSocketMessage* message);
    static void OnClose(SWebSocketClient* client);

    SWebSocketServer* m_Server = nullptr;
    std::map<std::string, std::unique_ptr<IConnectionFactory>> m_Factories;
};
