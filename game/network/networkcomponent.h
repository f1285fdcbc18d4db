// The bases of replicated components and of game messages, as far as the traffic statistics and the
// connection read them: ids, types and type names.
#pragma once

#include "libs/corelibs/base/types.h"

/// Network component table slots: network ids run from 0 to MAX_NETWORK_COMPONENTS - 1.
constexpr u32 MAX_NETWORK_COMPONENTS = 2048;

class CBaseNetworkComponent
{
public:
    CBaseNetworkComponent(u32 network_id, u8 component_type) : m_NetworkID(network_id), m_ComponentType(component_type) {}
    virtual ~CBaseNetworkComponent() = default;

    /// The component class's type name; "Unknown" for the base.
    virtual const char* GetTypeName() const { return "Unknown"; }

    u32 GetNetworkID() const { return m_NetworkID; }
    u8 GetComponentType() const { return m_ComponentType; }

protected:
    u32 m_NetworkID;    // index in the network component table
    u8 m_ComponentType; // one value per component class
};

/// Number of message type ids.
constexpr u32 NETWORK_MESSAGE_TYPE_COUNT = 72;

/// The name of a message type id; "Unknown" outside 0 to 71 and for an id whose message class has
/// no name in the table.
const char* NetworkMessageTypeName(u32 type_id);

class CBaseNetworkMessage
{
public:
    explicit CBaseNetworkMessage(u32 type_id) : m_MessageTypeId(type_id) {}
    virtual ~CBaseNetworkMessage() = default;

    /// The name of the message's type id (NetworkMessageTypeName).
    const char* GetTypeName() const { return NetworkMessageTypeName(m_MessageTypeId); }
    u32 GetMessageTypeId() const { return m_MessageTypeId; }

protected:
    u32 m_MessageTypeId;
};
