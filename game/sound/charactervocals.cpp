// CCharacterVocals: dialogue resources by name, the head position, event parameters and lip animation.
#include "game/sound/charactervocals.h"

#include "libs/corelibs/base/assert.h"
#include "libs/corelibs/base/hash.h"

namespace
{
/// Name property of a dialogue resource child.
constexpr u32 KEY_RESOURCE_NAME = 0x7B0136BD;
} // namespace

CCharacterVocals::CCharacterVocals(CVocalsManager& manager, IVocalsSoundSystem& sound)
    : CVocalsBase(manager, Next15(manager.GetRandom())), m_Sound(sound)
{
    m_Seed = m_RandomValue;
    ++manager.GetRandom().m_State;
}

CCharacterVocals::~CCharacterVocals()
{
    if (m_Character && m_LipAnimation)
        m_Character->StopLipAnimation(m_LipAnimation);
}

void CCharacterVocals::SetProperties(ICharacterVocalsOwner* character, const SRuntimeContainerInstance& properties)
{
    m_Character = character;
    m_Name = character ? std::string("CCharacterVocals ") + character->GetCharacterName() : std::string();
    m_Resources.clear();
    m_UsedCount = 0;
    m_Table.Release();
    ++m_Generation;

    const u32 class_hash = HashString("_class_hash");
    const i32 resource_class = i32(HashString("SDialogueResource"));
    std::vector<SRuntimeContainerInstance> children;
    for (u32 i = 0; i < properties.GetChildCount(); ++i)
    {
        const SRuntimeContainerInstance child = properties.GetChild(i);
        const SRuntimeContainerProperty kind = child.FindProperty(class_hash);
        if (kind.GetType() == NVariant::T_VARIANT_INTEGER && kind.GetInt() == resource_class)
            children.push_back(child);
    }
    if (children.empty())
        return;
    m_Resources.resize(children.size());
    m_Table.Init(children.size(), children.size());
    const u32 event_key = HashString("FMODEvent");
    for (const SRuntimeContainerInstance& child : children)
    {
        const SRuntimeContainerProperty name = child.FindProperty(KEY_RESOURCE_NAME);
        if (name.GetType() != NVariant::T_VARIANT_STRING || !*name.GetString())
            continue;
        std::shared_ptr<const SDialogueSoundEvent> event = m_Sound.GetEventResourceByProperty(child, event_key);
        if (!event)
            continue;
        SDialogueResource& resource = m_Resources[m_UsedCount];
        resource.m_Event = std::move(event);
        if (m_Character)
            m_Character->BindParameters(child, resource.m_Bindings);
        m_Table.Insert(HashString(name.GetString()), m_UsedCount);
        ++m_UsedCount;
    }
}

std::shared_ptr<const SDialogueSoundEvent> CCharacterVocals::FindDialogueResource(u32 name_hash,
                                                                                  const SDialogueResource** out) const
{
    *out = nullptr;
    const u32* index = m_Table.Find(name_hash);
    if (!index)
        index = m_Table.Find(HashString("Default"));
    if (!index || *index >= m_UsedCount)
        return nullptr;
    const SDialogueResource& resource = m_Resources[*index];
    if (!resource.m_Bindings.empty())
        *out = &resource;
    return resource.m_Event;
}

std::shared_ptr<const SDialogueSoundEvent> CCharacterVocals::FindSoundEvent(u32 fmod_event_hash, u64& user)
{
    const SDialogueResource* resource = nullptr;
    std::shared_ptr<const SDialogueSoundEvent> event = FindDialogueResource(fmod_event_hash, &resource);
    user = resource ? UserValue(u32(resource - m_Resources.data())) : 0;
    return event;
}

const CCharacterVocals::SDialogueResource* CCharacterVocals::ResolveUser(u64 user) const
{
    const u32 generation = u32(user >> 32);
    const u32 index = u32(user) - 1;
    return generation == m_Generation && index < m_UsedCount ? &m_Resources[index] : nullptr;
}

f32 CCharacterVocals::GetDistanceSqToListener() const
{
    if (!m_Character)
        return 0.0f;
    CMatrix4f listener;
    CVector3f velocity;
    m_Sound.GetListener(listener, velocity);
    return (m_Character->GetHeadTransform().GetTranslation() - listener.GetTranslation()).GetLengthSqrd();
}

const char* CCharacterVocals::GetEntityName() const
{
    return m_Character ? m_Name.c_str() : "Unknown CharacterVocals";
}

void CCharacterVocals::OnStarted(CDialogueController& controller, u64)
{
    const CDialogueSubtitle& subtitle = controller.GetSubtitle();
    if (!m_Character || !(subtitle.m_ResourceFlags & CDialogueSubtitle::RESOURCE_ANIMATION) ||
        subtitle.m_AnimationPath.empty())
        return;
    const u32 handle = m_Character->PlayLipAnimation(subtitle.m_AnimationPath);
    if (m_LipAnimation && m_LipAnimation != handle)
        m_Character->StopLipAnimation(m_LipAnimation);
    m_LipAnimation = handle;
}

void CCharacterVocals::OnFinished(CDialogueController&, u64)
{
    if (!m_LipAnimation)
        return;
    if (m_Character)
        m_Character->StopLipAnimation(m_LipAnimation);
    m_LipAnimation = 0;
}

void CCharacterVocals::OnUpdate(CDialogueController& controller, u64 user)
{
    PlaceLine(controller, user);
}

void CCharacterVocals::PlaceLine(CDialogueController& controller, u64 user)
{
    VD_ASSERT(m_Character);
    if (!m_Character)
        return;
    controller.SetPosition(m_Character->GetHeadTransform(), m_Character->GetLinearVelocity());
    if (user == 0)
        return;
    // A resource handed out before the table was rebuilt is gone: its bindings cannot be applied.
    const SDialogueResource* resource = ResolveUser(user);
    const bool is_character_vocals_setup_valid = resource != nullptr;
    VD_ASSERT(is_character_vocals_setup_valid);
    if (!resource)
        return;
    for (const SVocalsParameterBinding& binding : resource->m_Bindings)
        if (binding.m_Value)
            controller.SetParameter(binding.m_ParameterIndex, binding.m_Value());
}
