// The kit's base system: result names, the allocator under every kit and engine block, the message
// route (disabled ids, error object, report function) and the small math checks.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "platform/physicskit/physicskit_local.h"

namespace
{
/// Written before every block the kit hands out: who made it, so that it goes back there whatever
/// allocator is in force when it is freed.
struct SBlockHeader
{
    void (*m_Free)(void* user, void* block);
    void* m_User;
    void* m_Raw;
    uint64_t m_Size;
};
constexpr size_t HEADER_SPACE = 32;
static_assert(sizeof(SBlockHeader) <= HEADER_SPACE, "the block header fits its space");

constexpr uint32_t MAX_DISABLED_IDS = 128;

struct SKitState
{
    std::mutex m_Lock;
    SPhysicsKitAllocator m_Allocator;
    bool m_Initialized = false;
    bool m_HooksInstalled = false;
    void (*m_Report)(void* user, const char* text) = nullptr;
    void* m_ReportUser = nullptr;
    SPhysicsKitErrorHandler m_Handler;
    bool m_HasHandler = false;
    uint32_t m_Disabled[MAX_DISABLED_IDS] = {};
    uint32_t m_DisabledCount = 0;
    // Statistics, updated with atomic builtins.
    uint64_t m_LiveBlocks = 0;
    uint64_t m_LiveBytes = 0;
    uint64_t m_PeakBytes = 0;
    uint64_t m_TotalBlocks = 0;
};

SKitState& State()
{
    static SKitState s_State;
    return s_State;
}

void RuntimeFree(void*, void* block)
{
    std::free(block);
}

void* RuntimeAlloc(size_t size, size_t alignment)
{
    const size_t rounded = (size + alignment - 1) & ~(alignment - 1);
    return std::aligned_alloc(alignment, rounded ? rounded : alignment);
}

// Bullet's two allocation routes, both into the kit's allocator.
void* EngineAlignedAlloc(size_t size, int alignment)
{
    return PhysicsKitAlloc(size, alignment > 0 ? size_t(alignment) : 16);
}

void EngineFree(void* block)
{
    PhysicsKitFree(block);
}

void* EngineAlloc(size_t size)
{
    return PhysicsKitAlloc(size, 16);
}

const char* KindName(int32_t kind)
{
    switch (kind)
    {
    case E_PHYSICSKIT_MESSAGE_REPORT:
        return "Report";
    case E_PHYSICSKIT_MESSAGE_WARNING:
        return "Warning";
    case E_PHYSICSKIT_MESSAGE_ASSERT:
        return "Assert";
    case E_PHYSICSKIT_MESSAGE_ERROR:
        return "Error";
    default:
        return "Message";
    }
}

bool IsDisabledLocked(const SKitState& state, uint32_t id)
{
    for (uint32_t i = 0; i < state.m_DisabledCount; ++i)
        if (state.m_Disabled[i] == id)
            return true;
    return false;
}
} // namespace

const char* PhysicsKitResultName(int32_t result)
{
    switch (result)
    {
#define VD_PHYSICSKIT_RESULT_CASE(name, value, text)                                                         \
    case value:                                                                                              \
        return text;
        VD_PHYSICSKIT_RESULT_LIST(VD_PHYSICSKIT_RESULT_CASE)
#undef VD_PHYSICSKIT_RESULT_CASE
    default:
        return "Unknown error!";
    }
}

// Memory ----------------------------------------------------------------------------------------------
void* PhysicsKitAlloc(size_t size, size_t alignment)
{
    SKitState& state = State();
    if (alignment < 16)
        alignment = 16;
    if ((alignment & (alignment - 1)) != 0 || size > (size_t(1) << 46))
        return nullptr;
    // The header sits just below the block; the block keeps the asked alignment.
    const size_t front = alignment >= HEADER_SPACE ? alignment : HEADER_SPACE;
    const size_t total = size + front;
    SPhysicsKitAllocator allocator;
    {
        std::lock_guard<std::mutex> lock(state.m_Lock);
        allocator = state.m_Allocator;
    }
    void* raw = nullptr;
    SBlockHeader header{};
    if (allocator.m_Alloc && allocator.m_Free)
    {
        raw = allocator.m_Alloc(allocator.m_User, total, alignment);
        header.m_Free = allocator.m_Free;
        header.m_User = allocator.m_User;
    }
    else
    {
        raw = RuntimeAlloc(total, alignment);
        header.m_Free = &RuntimeFree;
        header.m_User = nullptr;
    }
    if (!raw)
        return nullptr;
    char* block = static_cast<char*>(raw) + front;
    header.m_Raw = raw;
    header.m_Size = size;
    std::memcpy(block - HEADER_SPACE, &header, sizeof(header));
    __atomic_add_fetch(&state.m_LiveBlocks, 1, __ATOMIC_RELAXED);
    __atomic_add_fetch(&state.m_TotalBlocks, 1, __ATOMIC_RELAXED);
    const uint64_t live = __atomic_add_fetch(&state.m_LiveBytes, size, __ATOMIC_RELAXED);
    uint64_t peak = __atomic_load_n(&state.m_PeakBytes, __ATOMIC_RELAXED);
    while (live > peak &&
           !__atomic_compare_exchange_n(&state.m_PeakBytes, &peak, live, true, __ATOMIC_RELAXED, __ATOMIC_RELAXED))
    {
    }
    return block;
}

void PhysicsKitFree(void* block)
{
    if (!block)
        return;
    SKitState& state = State();
    SBlockHeader header;
    std::memcpy(&header, static_cast<char*>(block) - HEADER_SPACE, sizeof(header));
    __atomic_sub_fetch(&state.m_LiveBlocks, 1, __ATOMIC_RELAXED);
    __atomic_sub_fetch(&state.m_LiveBytes, header.m_Size, __ATOMIC_RELAXED);
    header.m_Free(header.m_User, header.m_Raw);
}

void PhysicsKitMemoryGetStats(SPhysicsKitMemoryStats* stats)
{
    if (!stats)
        return;
    SKitState& state = State();
    stats->m_LiveBlocks = __atomic_load_n(&state.m_LiveBlocks, __ATOMIC_RELAXED);
    stats->m_LiveBytes = __atomic_load_n(&state.m_LiveBytes, __ATOMIC_RELAXED);
    stats->m_PeakBytes = __atomic_load_n(&state.m_PeakBytes, __ATOMIC_RELAXED);
    stats->m_TotalBlocks = __atomic_load_n(&state.m_TotalBlocks, __ATOMIC_RELAXED);
}

// Base system -------------------------------------------------------------------------------------------
int32_t PhysicsKitBaseInit(const SPhysicsKitBaseParams* params)
{
    if (!params || !params->m_Allocator.m_Alloc || !params->m_Allocator.m_Free)
        return E_PHYSICSKIT_RESULT_INVALID_ARGUMENT;
    SKitState& state = State();
    std::lock_guard<std::mutex> lock(state.m_Lock);
    if (state.m_Initialized)
        return E_PHYSICSKIT_RESULT_ALREADY_INITIALIZED;
    state.m_Allocator = params->m_Allocator;
    state.m_Report = params->m_Report;
    state.m_ReportUser = params->m_ReportUser;
    state.m_Initialized = true;
    // The engine's routes stay in place for the life of the process: every block carries its maker,
    // so blocks made before a later start or after a stop still go back to the right place.
    if (!state.m_HooksInstalled)
    {
        btAlignedAllocSetCustom(&EngineAlloc, &EngineFree);
        btAlignedAllocSetCustomAligned(&EngineAlignedAlloc, &EngineFree);
        state.m_HooksInstalled = true;
    }
    return E_PHYSICSKIT_RESULT_OK;
}

void PhysicsKitBaseQuit()
{
    SKitState& state = State();
    std::lock_guard<std::mutex> lock(state.m_Lock);
    state.m_Initialized = false;
    state.m_Allocator = SPhysicsKitAllocator();
    state.m_Report = nullptr;
    state.m_ReportUser = nullptr;
    state.m_Handler = SPhysicsKitErrorHandler();
    state.m_HasHandler = false;
}

bool PhysicsKitBaseIsInitialized()
{
    SKitState& state = State();
    std::lock_guard<std::mutex> lock(state.m_Lock);
    return state.m_Initialized;
}

// Messages ----------------------------------------------------------------------------------------------
void PhysicsKitErrorReplace(const SPhysicsKitErrorHandler* handler)
{
    SKitState& state = State();
    std::lock_guard<std::mutex> lock(state.m_Lock);
    state.m_HasHandler = handler && handler->m_Message;
    state.m_Handler = state.m_HasHandler ? *handler : SPhysicsKitErrorHandler();
}

void PhysicsKitErrorSetEnabled(uint32_t id, bool enabled)
{
    SKitState& state = State();
    std::lock_guard<std::mutex> lock(state.m_Lock);
    for (uint32_t i = 0; i < state.m_DisabledCount; ++i)
    {
        if (state.m_Disabled[i] != id)
            continue;
        if (enabled)
            state.m_Disabled[i] = state.m_Disabled[--state.m_DisabledCount];
        return;
    }
    if (!enabled && state.m_DisabledCount < MAX_DISABLED_IDS)
        state.m_Disabled[state.m_DisabledCount++] = id;
}

bool PhysicsKitErrorIsEnabled(uint32_t id)
{
    SKitState& state = State();
    std::lock_guard<std::mutex> lock(state.m_Lock);
    return !IsDisabledLocked(state, id);
}

void PhysicsKitErrorEnableAll()
{
    SKitState& state = State();
    std::lock_guard<std::mutex> lock(state.m_Lock);
    state.m_DisabledCount = 0;
}

int32_t PhysicsKitMessage(int32_t kind, uint32_t id, const char* text, const char* file, int32_t line)
{
    SKitState& state = State();
    SPhysicsKitErrorHandler handler;
    void (*report)(void*, const char*) = nullptr;
    void* report_user = nullptr;
    {
        std::lock_guard<std::mutex> lock(state.m_Lock);
        if (IsDisabledLocked(state, id))
            return 0;
        handler = state.m_Handler;
        report = state.m_Report;
        report_user = state.m_ReportUser;
    }
    // Called outside the lock: a handler may enable or disable ids.
    if (handler.m_Message)
        return handler.m_Message(handler.m_User, kind, id, text ? text : "", file, line);
    if (report)
    {
        char buffer[1024];
        if (file)
            std::snprintf(buffer, sizeof(buffer), "%s(%d): [0x%08X] %s: %s", file, int(line), unsigned(id),
                          KindName(kind), text ? text : "");
        else
            std::snprintf(buffer, sizeof(buffer), "%s", text ? text : "");
        report(report_user, buffer);
    }
    return 0;
}

// Math checks ---------------------------------------------------------------------------------------------
bool PhysicsKitIsFinite3(const SPhysicsKitVector4& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

bool PhysicsKitIsFinite4(const SPhysicsKitVector4& v)
{
    return PhysicsKitIsFinite3(v) && std::isfinite(v.w);
}

bool PhysicsKitIsNormalized(const SPhysicsKitQuaternion& q)
{
    if (!std::isfinite(q.x) || !std::isfinite(q.y) || !std::isfinite(q.z) || !std::isfinite(q.w))
        return false;
    const float length_sq = q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w;
    return std::fabs(length_sq - 1.0f) < 0.001f;
}

void PhysicsKitQuaternionSet(SPhysicsKitQuaternion* out, float x, float y, float z, float w)
{
    out->x = x;
    out->y = y;
    out->z = z;
    out->w = w;
    if (!PhysicsKitIsNormalized(*out))
        VD_PHYSICSKIT_REPORT(E_PHYSICSKIT_MESSAGE_ASSERT, E_PHYSICSKIT_MESSAGE_ID_QUATERNION_NOT_NORMALIZED,
                             "hkQuaternionf components were not normalized.");
}

void PhysicsKitRotationFromQuaternion(const SPhysicsKitQuaternion& q, SPhysicsKitVector4 out_columns[3])
{
    const btMatrix3x3 basis(btQuaternion(q.x, q.y, q.z, q.w));
    for (int i = 0; i < 3; ++i)
    {
        const btVector3 column = basis.getColumn(i);
        out_columns[i] = SPhysicsKitVector4{float(column.x()), float(column.y()), float(column.z()), 0.0f};
    }
}

SPhysicsKitQuaternion PhysicsKitQuaternionFromRotation(const SPhysicsKitVector4 columns[3])
{
    btMatrix3x3 basis(columns[0].x, columns[1].x, columns[2].x, columns[0].y, columns[1].y, columns[2].y,
                      columns[0].z, columns[1].z, columns[2].z);
    btQuaternion rotation;
    basis.getRotation(rotation);
    if (rotation.length2() > btScalar(0))
        rotation.normalize();
    SPhysicsKitQuaternion out;
    out.x = float(rotation.x());
    out.y = float(rotation.y());
    out.z = float(rotation.z());
    out.w = float(rotation.w());
    return out;
}

bool PhysicsKitIsTransformOk(const SPhysicsKitTransform& t)
{
    if (!PhysicsKitIsFinite3(t.m_Translation))
        return false;
    for (int i = 0; i < 3; ++i)
    {
        if (!PhysicsKitIsFinite3(t.m_Rotation[i]))
            return false;
        for (int j = 0; j < 3; ++j)
        {
            const SPhysicsKitVector4& a = t.m_Rotation[i];
            const SPhysicsKitVector4& b = t.m_Rotation[j];
            const float dot = a.x * b.x + a.y * b.y + a.z * b.z;
            if (std::fabs(dot - (i == j ? 1.0f : 0.0f)) > 1e-5f)
                return false;
        }
    }
    return true;
}
