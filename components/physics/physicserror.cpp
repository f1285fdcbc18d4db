// The physics system's kit error object and the message ids it disables.
#include "components/physics/physicserror.h"

#include "platform/physicskit/physicskit.h"

const u32 g_PhysicsSilencedMessagesGroup1[13] = {
    0x1293ADE8u, 0x1BE81428u, 0x40A64513u, 0x1DEFEDBCu, 0x06AC205Cu, 0x403C5D44u, 0x107F7EC7u,
    0x2520B356u, 0xB045C3C3u, 0xB045C3C1u, 0xAFF14F8Eu, 0xF045FE56u, 0x79E9657Au,
};
const u32 g_PhysicsSilencedMessagesGroup2[16] = {
    0x371105B7u, 0x38F1276Du, 0x62D0B819u, 0x2FF8C16Du, 0x6E8D163Bu, 0x2FF8C16Cu, 0x19291575u, 0x19B333D9u,
    0xE343FF20u, 0xAD843222u, 0x30798463u, 0x6281A9B2u, 0x6D27937Eu, 0x6D27937Fu, 0xAD873344u, 0xAF12E120u,
};
const u32 g_PhysicsSilencedMessagesGroup3[3] = {0xAF1EE133u, 0xF03DFD40u, 0xAF1FE122u};

namespace
{
i32 KitMessage(void* user, i32 kind, u32 id, const char* text, const char* file, i32 line)
{
    return static_cast<CBaseAssertHKError*>(user)->Message(kind, id, text, file, line);
}
} // namespace

CBaseAssertHKError::CBaseAssertHKError(void (*report)(const char* text)) : m_Report(report) {}

i32 CBaseAssertHKError::Message(i32, u32 id, const char* text, const char*, i32)
{
    std::lock_guard<std::mutex> lock(m_Lock);
    SCount& count = m_Counts[id];
    ++count.m_Count;
    count.m_LastText = text ? text : "";
    ++m_Total;
    return 0;
}

void CBaseAssertHKError::SetEnabled(u32 id, bool enabled)
{
    PhysicsKitErrorSetEnabled(id, enabled);
}

bool CBaseAssertHKError::IsEnabled(u32 id) const
{
    return PhysicsKitErrorIsEnabled(id);
}

void CBaseAssertHKError::ShowMessage(const char* text) const
{
    if (m_Report)
        m_Report(text ? text : "");
}

u32 CBaseAssertHKError::GetMessageCount(u32 id) const
{
    std::lock_guard<std::mutex> lock(m_Lock);
    auto it = m_Counts.find(id);
    return it == m_Counts.end() ? 0 : it->second.m_Count;
}

std::string CBaseAssertHKError::GetLastText(u32 id) const
{
    std::lock_guard<std::mutex> lock(m_Lock);
    auto it = m_Counts.find(id);
    return it == m_Counts.end() ? std::string() : it->second.m_LastText;
}

u32 CBaseAssertHKError::GetTotalMessageCount() const
{
    std::lock_guard<std::mutex> lock(m_Lock);
    return m_Total;
}

void ReplaceHavokErrorInstance(CBaseAssertHKError* error)
{
    if (!error)
    {
        PhysicsKitErrorReplace(nullptr);
        return;
    }
    SPhysicsKitErrorHandler handler;
    handler.m_Message = &KitMessage;
    handler.m_User = error;
    PhysicsKitErrorReplace(&handler);
}

void PhysicsSilenceMessages(CBaseAssertHKError* error, const u32* ids, u32 count)
{
    for (u32 i = 0; error && i < count; ++i)
        error->SetEnabled(ids[i], false);
}
