// The character stand-in and its manager.
#include "game/character/charactermanager.h"

#include <algorithm>

#include "components/gamesystem/gamesystemmanager.h"
#include "game/gameobject/gameobjectfactory.h"
#include "libs/corelibs/base/log.h"

CVector3f CCharacter::GetHeadPosition() const
{
    return GetPosition() + CVector3f(0.0f, HEAD_HEIGHT, 0.0f);
}

namespace
{
void RegisterCharacterClass()
{
    CGameObjectFactory* factory = CGameObjectFactory::GetInstance();
    if (factory && !factory->FindCreator(CCharacter::StaticClassName().m_Hash))
        factory->RegisterClass<CCharacter>();
}
} // namespace

bool CCharacterManager::Init(const Base::SAppSystemStartup*)
{
    RegisterCharacterClass();
    return true;
}

void CCharacterManager::Shutdown()
{
    m_Characters.clear();
}

CCharacter* CCharacterManager::SpawnLocalPlayerCharacter(const CMatrix4f& start)
{
    if (CCharacter* existing = GetLocalPlayerCharacter())
        return existing;
    RegisterCharacterClass();
    CGameObjectFactory* factory = CGameObjectFactory::GetInstance();
    if (!factory)
    {
        VD_LOG_ERROR("Character", "No game-object factory: the local player's character is not spawned");
        return nullptr;
    }
    boost::shared_ptr<CCharacter> character =
        boost::static_pointer_cast<CCharacter>(factory->Create(CCharacter::StaticClassName().m_Hash));
    if (!character)
        return nullptr;
    character->SetPlayer(true, true);
    character->SetInitialTransform(start);
    RegisterCharacter(character);
    return character.get();
}

CCharacter* CCharacterManager::GetLocalPlayerCharacter() const
{
    for (const boost::shared_ptr<CCharacter>& character : m_Characters)
        if (character->IsLocalPlayerCharacter())
            return character.get();
    return nullptr;
}

void CCharacterManager::RegisterCharacter(const boost::shared_ptr<CCharacter>& character)
{
    if (!character || std::find(m_Characters.begin(), m_Characters.end(), character) != m_Characters.end())
        return;
    m_Characters.push_back(character);
}

void CCharacterManager::UnregisterCharacter(const CCharacter* character)
{
    m_Characters.erase(std::remove_if(m_Characters.begin(), m_Characters.end(),
                                      [character](const boost::shared_ptr<CCharacter>& c) { return c.get() == character; }),
                       m_Characters.end());
}

CCharacter* CCharacterManager::FindCharacterByObjectId(const SObjectID& id) const
{
    for (const boost::shared_ptr<CCharacter>& character : m_Characters)
        if (character->GetObjectID() == id)
            return character.get();
    return nullptr;
}

void CCharacterManager::SetGlobalTimer(u32 index, f32 value)
{
    if (index < GLOBAL_VALUE_COUNT)
        m_GlobalTimers[index] = value;
}

void CCharacterManager::SetSharedValue(u32 index, f32 value)
{
    if (index < GLOBAL_VALUE_COUNT)
        m_SharedValues[index] = value;
}

void CharacterRegisterSystem()
{
    GameSystemSetCreatorFactory("CCharacterManager", [](const char* name) -> Base::IAppSystemCreator* {
        return new CAppSystemCreator<CCharacterManager>(name);
    });
}
