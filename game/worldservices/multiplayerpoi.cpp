// Multiplayer points of interest: placing, moving, spawning and expiring the two marks.
#include "game/worldservices/multiplayerpoi.h"

#include "game/gameobject/gameobjectref.h"
#include "game/worldservices/poimarkers.h"
#include "libs/corelibs/base/assert.h"

namespace
{
CMatrix4f TranslationMatrix(const CVector3f& position)
{
    CMatrix4f transform;
    transform.SetRow4(3, CVector4f(position.x, position.y, position.z, 1.0f));
    return transform;
}
} // namespace

u32 CMultiplayerPOI::UpdateMapMarker(u8 kind, const CVector3f& position)
{
    IPoiMarkerList* list = GetPoiMarkerList();
    if (m_MarkerId != 0 && kind == m_Kind)
    {
        if (list)
            list->MovePoi(m_MarkerId, position);
        return m_MarkerId;
    }
    if (m_MarkerId != 0)
    {
        if (list)
            list->RemovePoi(m_MarkerId);
        m_MarkerId = 0;
    }
    m_Kind = kind;
    m_World = TranslationMatrix(position);
    m_MarkerId = NewPoiMarkerId();
    SPoiData data;
    data.m_Position = position;
    data.m_Id = m_MarkerId;
    data.m_Type = kind;
    data.m_State = 2;
    data.m_Flag = 1;
    data.m_VisibleOnMap = 1;
    if (list)
        list->AddPoi(data);
    return m_MarkerId;
}

bool CMultiplayerPOIManager::FindLookAtPoint(const CMatrix4f& transform, f32 distance, CVector3f& point)
{
    if (!m_Services)
        return false;
    const CVector3f start = transform.GetTranslation();
    const CVector3f v = -transform.GetRow(2) * distance;
    const f32 length = v.GetLength();
    if (!(length > 0.0f))
        return false;
    f32 fraction = 0.0f;
    if (!m_Services->CastRay(start, v / length, distance, LOOK_AT_FILTER, fraction))
        return false;
    point = start + v * fraction;
    return true;
}

void CMultiplayerPOIManager::MovePoiSlot(u32 slot_index, const CVector3f& position)
{
    VD_ASSERT(slot_index < SLOT_COUNT);
    if (slot_index >= SLOT_COUNT)
        return;
    SMultiplayerPOISlot& slot = m_Slots[slot_index];
    const CMatrix4f transform = TranslationMatrix(position);
    for (const boost::shared_ptr<CGameObject>& object : slot.m_SpawnedObjects)
    {
        VD_ASSERT(object.get() != 0);
        if (object)
            object->SetTransform(transform);
    }
    if (slot.m_PointObject)
    {
        slot.m_Position = position;
        slot.m_PointObject->UpdateMapMarker(slot.m_Kind, slot.m_Position);
    }
}

bool CMultiplayerPOIManager::PlacePoi(u8 kind, f32 lifetime)
{
    CVector3f point;
    if (!FindLookAtPoint(m_CameraTransform, LOOK_AT_DISTANCE, point))
        return false;
    for (u32 i = 0; i < SLOT_COUNT; ++i)
        if (m_Slots[i].m_Kind == kind)
        {
            m_Slots[i].m_Lifetime = lifetime;
            m_Slots[i].m_Age = 0.0f;
            MovePoiSlot(i, point);
            return true;
        }
    u32 chosen = SLOT_COUNT;
    for (u32 i = 0; i < SLOT_COUNT && chosen == SLOT_COUNT; ++i)
        if (!m_Slots[i].m_PointObject)
            chosen = i;
    if (chosen == SLOT_COUNT)
    {
        // Both slots are in use: the oldest mark gives way; on equal ages the first slot does.
        chosen = 0;
        for (u32 i = 1; i < SLOT_COUNT; ++i)
            if (m_Slots[i].m_Age > m_Slots[chosen].m_Age)
                chosen = i;
    }
    SMultiplayerPOISlot& slot = m_Slots[chosen];
    slot.m_Position = point;
    slot.m_Lifetime = lifetime;
    slot.m_Pending = false;
    slot.m_Age = 0.0f;
    slot.m_Kind = kind;
    if (slot.m_PointObject)
    {
        MovePoiSlot(chosen, point);
        slot.m_PointObject->UpdateMapMarker(kind, point);
    }
    else
        slot.m_Pending = true;
    return true;
}

void CMultiplayerPOIManager::Update(f32 dt, const CMatrix4f& camera_world)
{
    m_CameraTransform = camera_world;
    for (SMultiplayerPOISlot& slot : m_Slots)
    {
        if (slot.m_PointObject)
        {
            slot.m_Age += dt;
            if (slot.m_Lifetime > 0.0f)
            {
                slot.m_Lifetime -= dt;
                if (slot.m_Lifetime <= 0.0f)
                {
                    if (slot.m_PointObject->m_MarkerId != 0)
                    {
                        if (IPoiMarkerList* list = GetPoiMarkerList())
                            list->RemovePoi(slot.m_PointObject->m_MarkerId);
                        slot.m_PointObject->m_MarkerId = 0;
                    }
                    slot.m_Pending = false;
                    slot.m_Kind = NO_KIND;
                    slot.m_Age = 0.0f;
                    slot.m_Lifetime = -1.0f;
                }
            }
            continue;
        }
        if (!slot.m_Pending || !m_Services || !m_Services->IsSpawnReady(2))
            continue;
        if (m_Services->Spawn(TranslationMatrix(slot.m_Position), slot.m_SpawnedObjects) == 0)
            continue;
        slot.m_Pending = false;
        for (const boost::shared_ptr<CGameObject>& object : slot.m_SpawnedObjects)
        {
            VD_ASSERT(object.get() != 0);
            if (object && object->GetTypeId().m_Hash == CMultiplayerPOI::StaticTypeId().m_Hash)
                slot.m_PointObject = GameObjectCast<CMultiplayerPOI>(object);
        }
        if (slot.m_PointObject)
            slot.m_PointObject->UpdateMapMarker(slot.m_Kind, slot.m_Position);
    }
    if (m_PlacePoint)
    {
        PlacePoi(10, -1.0f);
        m_PlacePoint = false;
    }
}
