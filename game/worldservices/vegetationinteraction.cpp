// Vegetation interaction: timed volumes, recentring and the delayed-delete ring.
#include "game/worldservices/vegetationinteraction.h"

#include <cfloat>
#include <cmath>
#include <new>

#include "libs/corelibs/base/assert.h"

CVegetationInteraction* CVegetationInteraction::Instance = nullptr;

CVegetationInteraction::CVegetationInteraction(IVegetationInteractionRenderer* renderer, SAllocator* allocator)
    : m_Renderer(renderer), m_Allocator(allocator ? allocator : AllocatorGetDefault()),
      m_Centre(FLT_MAX, 0.0f, FLT_MAX)
{
    VD_ASSERT(m_Allocator != nullptr);
    for (std::atomic<u32>& count : m_DeleteCounts)
        count.store(0);
    m_Timed = static_cast<STimedVolume*>(AllocatorAlloc(m_Allocator, sizeof(STimedVolume) * MAX_TIMED_VOLUMES, 16));
}

CVegetationInteraction::~CVegetationInteraction()
{
    Shutdown();
    AllocatorFree(m_Allocator, m_Timed);
}

bool CVegetationInteraction::Init(const Base::SAppSystemStartup*)
{
    m_Resolution = m_Renderer->GetAdapterVendorId() == LOW_RESOLUTION_VENDOR ? TEXTURE_RESOLUTION_LOW : TEXTURE_RESOLUTION;
    m_Renderer->CreateResources(m_Resolution);
    return true;
}

void CVegetationInteraction::Shutdown()
{
    for (u32 i = 0; i < m_TimedCount; ++i)
        DelayDelete(m_Timed[i].m_Volume);
    m_TimedCount = 0;
    for (u32 slot = 0; slot < DELETE_SLOTS; ++slot)
        FlushSlot(slot);
}

SVegInteractionVolume* CVegetationInteraction::CreateVolume()
{
    void* block = AllocatorAlloc(m_Allocator, sizeof(SVegInteractionVolume), 16);
    if (!block)
        return nullptr;
    SVegInteractionVolume* volume = new (block) SVegInteractionVolume();
    VD_ASSERT_TEXT((((size_t)(volume)) & 15) == 0, "(((size_t)(&m_RB)) & 15) == 0");
    return volume;
}

void CVegetationInteraction::SubmitVolume(SVegInteractionVolume* volume)
{
    if (!volume->m_PendingDelete)
        m_Renderer->AddVolume(*volume);
    volume->m_New = 0;
}

void CVegetationInteraction::DestroyVolume(SVegInteractionVolume* volume)
{
    m_Renderer->ReleaseVolume(*volume);
    volume->~SVegInteractionVolume();
    AllocatorFree(m_Allocator, volume);
}

void CVegetationInteraction::DelayDelete(SVegInteractionVolume* volume)
{
    if (!volume)
        return;
    const u32 slot = m_DeleteSlot;
    const u32 my_index = m_DeleteCounts[slot].fetch_add(1);
    if (my_index < DELETE_BUFFER_SIZE)
    {
        m_DeleteSlots[slot][my_index] = volume;
        volume->m_PendingDelete = 1;
        return;
    }
    VD_ASSERT_TEXT(my_index < DELETE_BUFFER_SIZE,
                  "my_index < DELETE_BUFFER_SIZE && \"Could not delay-delete this pointer due to full buffer!\"");
    DestroyVolume(volume);
}

void CVegetationInteraction::FlushSlot(u32 slot)
{
    u32 count = m_DeleteCounts[slot].load();
    if (count > DELETE_BUFFER_SIZE)
        count = DELETE_BUFFER_SIZE;
    for (u32 i = 0; i < count; ++i)
        DestroyVolume(m_DeleteSlots[slot][i]);
    m_DeleteCounts[slot].store(0);
}

void CVegetationInteraction::AddInteraction(const CVector3f& position, f32 start_radius, f32 end_radius,
                                            f32 start_height, f32 end_height, f32 duration, f32 strength, f32 power)
{
    if (!m_Timed || m_TimedCount >= MAX_TIMED_VOLUMES)
        return;
    SVegInteractionVolume* volume = CreateVolume();
    if (!volume)
        return;
    CMatrix4f transform;
    transform.SetTranslation(position);
    volume->m_Shape = E_VEG_INTERACTION_SHOCKWAVE;
    volume->m_Strength = strength;
    volume->m_Scale = CVector3f(start_radius, start_height, start_radius);
    volume->m_Transform = transform;
    STimedVolume& record = m_Timed[m_TimedCount++];
    record = {start_radius, end_radius, start_height, end_height, duration, strength, power, 0.0f,
              start_radius, start_radius, start_height, start_height, transform, volume};
}

void CVegetationInteraction::Update(f32 dt)
{
    for (u32 i = 0; i < m_TimedCount;)
    {
        if (!(m_Timed[i].m_Elapsed < m_Timed[i].m_Duration))
        {
            DelayDelete(m_Timed[i].m_Volume);
            m_Timed[i] = m_Timed[--m_TimedCount];
            continue;
        }
        ++i;
    }
    for (u32 i = 0; i < m_TimedCount; ++i)
    {
        STimedVolume& record = m_Timed[i];
        record.m_PreviousRadius = record.m_CurrentRadius;
        record.m_PreviousHeight = record.m_CurrentHeight;
        record.m_Elapsed += dt;
        f32 t = record.m_Duration > 0.0f ? record.m_Elapsed / record.m_Duration : 1.0f;
        t = std::pow(t < 1.0f ? t : 1.0f, record.m_Power);
        record.m_CurrentRadius = record.m_StartRadius + (record.m_EndRadius - record.m_StartRadius) * t;
        record.m_CurrentHeight = record.m_StartHeight + (record.m_EndHeight - record.m_StartHeight) * t;
    }
}

void CVegetationInteraction::Recenter()
{
    const CVector3f camera = m_Renderer->GetCameraPosition();
    const f32 limit = m_AreaSize / 8.0f;
    if (!(std::fabs(m_Centre.x - camera.x) > limit || std::fabs(m_Centre.z - camera.z) > limit))
        return;
    // The centre moves in whole steps of N / S metres (3 m with the defaults).
    const f32 per_step = m_AreaSize / f32(m_Resolution);
    const f32 step = f32(m_Resolution) / m_AreaSize;
    const CVector3f centre(std::floor(camera.x * per_step) * step, camera.y, std::floor(camera.z * per_step) * step);
    const f32 shift_x = (m_Centre.x - centre.x) / m_AreaSize;
    const f32 shift_z = (m_Centre.z - centre.z) / m_AreaSize;
    m_Centre = centre;
    m_Renderer->PublishArea(m_Centre, m_AreaSize);
    m_Renderer->RecenterTextures(shift_x, shift_z);
}

void CVegetationInteraction::UpdateRender(f32 alpha)
{
    m_DeleteSlot = (m_DeleteSlot + 1) % DELETE_SLOTS;
    FlushSlot(m_DeleteSlot);
    Recenter();
    m_Renderer->AddBaseVolume();
    for (u32 i = 0; i < m_TimedCount; ++i)
    {
        STimedVolume& record = m_Timed[i];
        const f32 radius = record.m_PreviousRadius + (record.m_CurrentRadius - record.m_PreviousRadius) * alpha;
        const f32 height = record.m_PreviousHeight + (record.m_CurrentHeight - record.m_PreviousHeight) * alpha;
        record.m_Volume->m_Scale = CVector3f(radius, height, radius);
        record.m_Volume->m_Transform = record.m_Transform;
        SubmitVolume(record.m_Volume);
    }
}
