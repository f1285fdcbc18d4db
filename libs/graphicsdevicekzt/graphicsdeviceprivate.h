// The device layer's records behind the handles (device, context with its state cache, textures, buffers,
// programs, queries, command buffers, render setups) and the helpers every create and destroy operation
// shares: record allocation, live counters, id allotment, name registration and notifications.
#pragma once

#include <atomic>
#include <new>
#include <map>
#include <string>

#include "libs/corelibs/container/hashtable.h"
#include "libs/corelibs/base/thread.h"
#include "libs/graphicsdevicekzt/graphicsdevice.h"

/// Allocator over the device's allocation callbacks, for the maps the device and its contexts keep.
template <typename T> struct TDeviceAllocator
{
    typedef T value_type;

    GraphicsAllocateCallback m_Allocate;
    GraphicsFreeCallback m_Free;
    void* m_User;
    u8 m_MemoryTag;

    TDeviceAllocator(GraphicsAllocateCallback allocate_callback, GraphicsFreeCallback free_callback, void* user, u8 tag)
        : m_Allocate(allocate_callback), m_Free(free_callback), m_User(user), m_MemoryTag(tag)
    {
    }
    template <typename U>
    TDeviceAllocator(const TDeviceAllocator<U>& other)
        : m_Allocate(other.m_Allocate), m_Free(other.m_Free), m_User(other.m_User), m_MemoryTag(other.m_MemoryTag)
    {
    }
    T* allocate(size_t count)
    {
        void* block =
            m_Allocate(m_User, 0, count * sizeof(T), alignof(T) < 4 ? 4 : alignof(T), m_MemoryTag, RESOURCETYPE_MISC);
        if (!block)
            throw std::bad_alloc();
        return static_cast<T*>(block);
    }
    void deallocate(T* block, size_t) { m_Free(m_User, 0, block); }
    template <typename U> bool operator==(const TDeviceAllocator<U>& other) const
    {
        return m_Allocate == other.m_Allocate && m_Free == other.m_Free && m_User == other.m_User;
    }
};

typedef std::basic_string<char, std::char_traits<char>, TDeviceAllocator<char>> TDeviceString;
typedef std::multimap<u32, TDeviceString, std::less<u32>, TDeviceAllocator<std::pair<const u32, TDeviceString>>>
    TTextureNameMap;
template <typename TState>
using TStateMap = std::map<u64, TState*, std::less<u64>, TDeviceAllocator<std::pair<const u64, TState*>>>;

/// Float-constant stages in table order, and their counts.
enum EFloatConstantStage : u32
{
    FLOAT_STAGE_VERTEX = 0,
    FLOAT_STAGE_FRAGMENT = 1,
    FLOAT_STAGE_COMPUTE = 2,
    FLOAT_STAGE_GEOMETRY = 3,
    FLOAT_STAGE_COUNT = 4,
};
constexpr u32 CB_COUNT = 4;
constexpr u32 FLOAT_CONSTANT_REGISTERS = 512;
constexpr u32 FLOAT_CONSTANT_CLASS_COUNT = 17;
/// Register counts of the pooled constant-buffer size classes (the fourteenth is 196, not 192).
extern const u32 g_FloatConstantClasses[FLOAT_CONSTANT_CLASS_COUNT];

/// Frame counters: draw calls, constant bytes uploaded (four stages), constant bytes written (four stages).
constexpr u32 FRAMECOUNTER_DRAW_CALLS = 0;
constexpr u32 FRAMECOUNTER_UPLOADED = 1;
constexpr u32 FRAMECOUNTER_WRITTEN = 5;
constexpr u32 FRAMECOUNTER_COUNT = 9;

namespace Graphics
{
struct HTexture_t
{
    NDx11::IResource* m_Texture;
    NDx11::IResource* m_SysMemCopy;
    NDx11::IShaderResourceView* m_SRV;
    NDx11::IRenderTargetView* m_RTV;
    NDx11::IDepthStencilView* m_DSV;
    NDx11::IUnorderedAccessView* m_UAV;
    u16 m_Width;
    u16 m_Height;
    u16 m_Depth;
    u8 m_MipLevels;
    u8 m_PoolType;
    u32 m_Type;
    u32 m_Format;
    u32 m_MultisampleType;
    u32 m_Usage;
    u32* m_LockTypeMipChainPtr;
    /// Bits 0-30 the bytes of all mips and slices; bit 31 an alias sharing another record's resource.
    u32 m_SizeInfo;
    u8 m_MemoryTag;
    u32 m_DestroyCount;
    char m_Name[256];
};

struct HVertexBuffer_t
{
    NDx11::IBuffer* m_Buffer[4];
    NDx11::IUnorderedAccessView* m_UAV;
    NDx11::IShaderResourceView* m_SRV;
    NDx11::IBuffer* m_Staging;
    u32 m_ElementCount;
    u32 m_ElementSize;
    u32 m_Usage;
    void* m_LockedData;
    u32 m_LockType;
    i32 m_LockCount;
    u32 m_WriteCopy;
    u32 m_CurrentCopy;
    u32 m_CopyCount;
    u8 m_MultiBuffered;
    u8 m_StagingDirty;
    /// Bits 0-29 the bytes of all copies, bit 30 a GPU buffer shared with a texture buffer, bit 31 system memory.
    u32 m_SizeInfo;
    u8 m_MemoryTag;
    u32 m_DestroyCount;
    u32 m_ID;
};

struct HIndexBuffer_t
{
    NDx11::IBuffer* m_Buffer;
    NDx11::IUnorderedAccessView* m_UAV;
    NDx11::IShaderResourceView* m_SRV;
    NDx11::IBuffer* m_Staging;
    u32 m_ElementCount;
    u32 m_ElementSize;
    u32 m_Usage;
    void* m_LockedData;
    u32 m_LockType;
    i32 m_LockCount;
    u8 m_StagingDirty;
    u32 m_SizeInfo;
    u8 m_MemoryTag;
    u32 m_DestroyCount;
    u32 m_ID;
};

struct HTextureBuffer_t
{
    NDx11::IBuffer* m_Buffer;
    NDx11::IBuffer* m_Staging;
    NDx11::IShaderResourceView* m_SRV;
    NDx11::IUnorderedAccessView* m_UAV;
    void* m_LockedData;
    u32 m_LockType;
    i32 m_LockCount;
    u64 m_LockWord;
    /// The CPU copy kept for no-overwrite locks (made on first need), or null.
    void* m_NoOverwriteCopy;
    u32 m_ElementCount;
    u32 m_ElementSize;
    u32 m_StructureByteStride;
    u32 m_Usage;
    u32 m_MiscFlags;
    /// Bit 0 dynamic usage, bit 1 written by the GPU (staging copy stale), bit 2 system memory.
    u32 m_Flags;
    u32 m_SizeInfo;
    u8 m_MemoryTag;
    u32 m_DestroyCount;
    u32 m_ID;
};

struct HConstantBuffer_t
{
    NDx11::IBuffer* m_Buffer;
    u32 m_Usage;
    u8 m_MemoryTag;
};

struct HVertexDeclaration_t
{
    NDx11::IInputLayout* m_InputLayout;
    u32 m_StreamStrides[4];
    u32 m_DestroyCount;
    u32 m_ID;
};

struct HRenderSetup_t
{
    HTexture_t* m_DepthTarget;
    HTexture_t* m_ColorTargets[8];
    HTextureBuffer_t* m_UAVBuffers[8];
    HTexture_t* m_UAVTextures[8];
    u32 m_ColorTargetCount;
    u32 m_UAVStartSlot;
    u16 m_UAVBufferCount;
    u16 m_UAVTextureCount;
    u32 m_ColorWriteMasks;
    u8 m_HasViewport;
    f32 m_Viewport[6];
    u32 m_DestroyCount;
    u32 m_ID;
};

struct HSamplerState_t
{
    u32 m_RefCount;
    u32 m_Key;
    NDx11::ISamplerState* m_SamplerState;
};

struct HVertexProgram_t
{
    NDx11::IShader* m_Program;
    void* m_ByteCode;
    u64 m_ByteCodeSize;
};
struct HFragmentProgram_t
{
    NDx11::IShader* m_Program;
};
struct HComputeProgram_t
{
    NDx11::IShader* m_Program;
};
struct HHullProgram_t
{
    NDx11::IShader* m_Program;
};
struct HDomainProgram_t
{
    NDx11::IShader* m_Program;
};
struct HGeometryProgram_t
{
    NDx11::IShader* m_Program;
};

struct HQuery_t
{
    NDx11::IQuery* m_Query;
    u8 m_State;
};

struct HCommandBuffer_t
{
    NDx11::ICommandList* m_CommandList;
    HRenderSetup_t* m_RenderSetup;
};

/// One float-constant slot of a stage: the pool buffer bound (null when none), its size class (-1 when
/// none), the base register in the shadow and the registers the caller asked for.
struct SFloatCBState
{
    HConstantBuffer_t* m_Buffer;
    i32 m_SizeClass;
    u32 m_Base;
    u32 m_Count;
};

struct HContext_t
{
    // State cache, first part.
    f32 m_BlendColor[4];
    u64 m_AppliedRasterizerKey;
    u64 m_CurrentRasterizerKey;
    f32 m_FloatConstants[FLOAT_STAGE_COUNT][FLOAT_CONSTANT_REGISTERS][4];

    NDx11::IContext* m_DeviceContext;
    SThreadMutex* m_Lock;
    HCommandBuffer_t* m_RecordingCommandBuffer;
    SGraphicsDevice* m_OwnerDevice;
    TStateMap<NDx11::IDepthStencilState> m_DepthStencilStates;
    TStateMap<NDx11::IBlendState> m_BlendStates;
    TStateMap<NDx11::IRasterizerState> m_RasterizerStates;

    // Bound-object cache.
    u32 m_Topology;
    /// The native index buffer last bound (compared by identity).
    NDx11::IBuffer* m_IndexBuffer;
    HVertexProgram_t* m_VertexProgram;
    HVertexDeclaration_t* m_VertexDeclaration;
    HFragmentProgram_t* m_FragmentProgram;
    HComputeProgram_t* m_ComputeProgram;
    HHullProgram_t* m_HullProgram;
    HDomainProgram_t* m_DomainProgram;
    HGeometryProgram_t* m_GeometryProgram;

    HConstantBuffer_t* m_AlphaTestCB;
    /// Bit 0 constants dirty, bit 1 alpha test enabled.
    u32 m_AlphaTestFlags;

    HConstantBuffer_t* m_FloatCBPool[FLOAT_STAGE_COUNT][FLOAT_CONSTANT_CLASS_COUNT][CB_COUNT];
    SFloatCBState m_FloatCBState[FLOAT_STAGE_COUNT][CB_COUNT];
    u8 m_FloatCBDirty[FLOAT_STAGE_COUNT][CB_COUNT];

    u64 m_AppliedDepthStencilKey;
    u64 m_CurrentDepthStencilKey;
    u32 m_AppliedStencilRef;
    u32 m_CurrentStencilRef;
    u64 m_AppliedBlendKey;
    u64 m_CurrentBlendKey;
    u32 m_AppliedSampleMask;
    u32 m_CurrentSampleMask;
    u32 m_AppliedBlendColor;
    u32 m_CurrentBlendColor;
    f32 m_AlphaTestLive[2];
    f32 m_AlphaTestConfigured[2];
    HSamplerState_t* m_FragmentSamplers[16];
};
} // namespace Graphics

/// The per-output display-mode list.
struct SOutputDisplayModes
{
    u32 m_DisplayModeCount;
    NDx11::SModeDesc* m_Modes;
};

constexpr u32 VB_ID_COUNT = 0x80000;
constexpr u32 IB_ID_COUNT = 0x80000;
constexpr u32 TB_ID_COUNT = 0x4000;
constexpr u32 IL_ID_COUNT = 1024;
constexpr u32 RS_ID_COUNT = 1024;
constexpr u32 FRAME_SLOTS = 4;

struct SGraphicsDevice
{
    Graphics::HContext_t* m_Context;
    Graphics::HTexture_t* m_BackBuffer;
    Graphics::HRenderSetup_t* m_CurrentRenderSetup;
    NDx11::IFactory* m_DXGIFactory;
    NDx11::ISwapChain* m_SwapChain;
    NDx11::IDevice* m_Device;
    NDx11::IOutput** m_DXGIOutputs;
    u32 m_DXGIOutputIndex;
    NDx11::SOutputDesc* m_DXGIOutputDescs;
    u32 m_DXGIOutputCount;
    f32 m_GammaPower;
    SOutputDisplayModes* m_OutputDisplayModes;
    u32 m_FeatureLevel;
    SAdapterInfo m_AdapterInfo;
    SDeviceInfo m_DeviceInfo;
    SDeviceStats m_DeviceStats;
    u8 m_WasResized;
    u8 m_Minimised;
    GraphicsAllocateCallback m_Allocate;
    GraphicsFreeCallback m_Free;
    void* m_AllocatorUserData;
    void* m_SamplerTableMemory;
    THashTable<u32, Graphics::HSamplerState_t*> m_SamplerStates;
    Graphics::HVertexProgram_t* m_ResolveVS;
    Graphics::HFragmentProgram_t* m_ResolveColorFPs[4];
    Graphics::HFragmentProgram_t* m_ResolveDepthFPs[4];
    GraphicsMessageCallback m_MessageCallback;
    void* m_MessageUserData;
    u32 m_DeviceFlags;
    u32 m_BackBufferFormat;
    SDeviceCreateParams m_CreateParams;
    u8 m_MemoryTag;
    NDx11::IQuery* m_FrameBeginQueries[FRAME_SLOTS];
    NDx11::IQuery* m_FrameEndQueries[FRAME_SLOTS];
    NDx11::IQuery* m_FrameDisjointQueries[FRAME_SLOTS];
    u64 m_TimestampFrequency;
    u32 m_FrameSlot;
    NDx11::IQuery* m_EventQueries[FRAME_SLOTS];
    u32 m_EventQueriesIssued;
    u32 m_EventQueriesCompleted;
    u32 m_FrameCounters[FRAMECOUNTER_COUNT];
    TTextureNameMap m_TexMap;
    SThreadMutex* m_Lock;
    i32 m_LiveCounts[RESOURCETYPE_COUNT];
    u8 m_VBAlive[VB_ID_COUNT];
    u8 m_IBAlive[IB_ID_COUNT];
    u8 m_TBAlive[TB_ID_COUNT];
    u8 m_ILAlive[IL_ID_COUNT];
    u8 m_RSAlive[RS_ID_COUNT];
};

/// Channel of the layer's own log lines.
#define GRAPHICS_DEVICE_CHANNEL "GRAPHICSDEVICEKZT"

/// Allocates a zero-filled record of the kind through the device's callback and counts it; null (after
/// the report "pMemory != NULL") when the callback gave nothing.
void* AllocateDeviceObject(SGraphicsDevice* device, u32 kind);
template <typename T> T* AllocateDeviceRecord(SGraphicsDevice* device, u32 kind)
{
    return static_cast<T*>(AllocateDeviceObject(device, kind));
}
/// Uncounts the record and frees it through the device's callback.
void FreeDeviceObject(SGraphicsDevice* device, u32 kind, void* memory);
/// An auxiliary block (alignment 4, resource type 0) and its release.
void* AllocateDeviceBlock(SGraphicsDevice* device, u64 size);
void FreeDeviceBlock(SGraphicsDevice* device, void* block);

/// The rotating id cursors, one per create operation that allots ids.
enum EIdCursor : u32
{
    IDCURSOR_VERTEXBUFFER,
    IDCURSOR_VERTEXBUFFER_FROM_TEXTUREBUFFER,
    IDCURSOR_INDEXBUFFER,
    IDCURSOR_TEXTUREBUFFER,
    IDCURSOR_VERTEXDECLARATION,
    IDCURSOR_INSTANCED_VERTEXDECLARATION,
    IDCURSOR_COUNT,
};
/// Allots the next free id of the table from the operation's cursor under the device lock. False (after
/// the report "curr_id != start_id") when every id is alive; the table is then left as it was.
bool AllotRotatingId(SGraphicsDevice* device, EIdCursor cursor, u8* table, u32 table_size, u32* id);
/// Allots the lowest free render-setup id; false (after the report) when 1,024 are alive.
bool AllotRenderSetupId(SGraphicsDevice* device, u32* id);
/// Puts every cursor and the render-setup high-water mark back to 0 (the cursors are process-wide).
void GraphicsDeviceResetIdCursors();
/// The cursor's next id (for tests).
u32 GraphicsDeviceIdCursor(EIdCursor cursor);

/// Stores the name in the texture record (at most 255 characters) and adds it to the named-texture map.
void RegisterTextureName(SGraphicsDevice* device, Graphics::HTexture_t* texture, const char* name);
/// Removes the first map entry of the record's name (nothing for an empty name).
void UnregisterTextureName(SGraphicsDevice* device, Graphics::HTexture_t* texture);

/// Calls the created and destroyed notifications when the notification user value is set.
void NotifyResourceCreated(SGraphicsDevice* device, void* record, u32 type, const char* name);
void NotifyResourceDestroyed(SGraphicsDevice* device, void* record, u32 type);
/// Gives the native object the name (its length without the terminator); null names nothing.
void NameNativeObject(NDx11::IObject* object, const char* name);

/// Logs the live counters, leaked texture names, live ids and sampler keys when any record is alive.
void ReportUnreleasedResources(SGraphicsDevice* device);

/// The bytes of all mips and slices of the texture (bits 0-30 of m_SizeInfo), saturated at 0x7FFFFFFF.
u32 TextureMemorySize(const Graphics::HTexture_t* texture);

/// Atomically changes a live counter.
void LiveCountAdd(SGraphicsDevice* device, u32 kind, i32 delta);

/// Makes the context's 17 x 4 pooled float-constant buffers of each stage, named `name`.
void CreateFloatConstantPools(Graphics::HContext_t* context, const char* name);
/// Makes the context's alpha-test constant buffer, marks it dirty.
void CreateAlphaTestConstants(Graphics::HContext_t* context);
/// The initial values of a new context's state cache.
void InitialiseContextState(Graphics::HContext_t* context);
