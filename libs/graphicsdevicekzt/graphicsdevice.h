// The graphics device layer's public interface: handles, enumerations, fail codes, creation records and the
// free functions that make the device, its contexts, swap chain, buffers, programs and queries, and that
// set render state and shader constants on a context.
#pragma once

#include <cstring>

#include "libs/corelibs/base/types.h"
#include "platform/d3d11/d3d11.h"

struct SGraphicsDevice;
struct SVirtualWindow;

namespace Graphics
{
struct HContext_t;
struct HTexture_t;
struct HVertexBuffer_t;
struct HIndexBuffer_t;
struct HTextureBuffer_t;
struct HConstantBuffer_t;
struct HRenderSetup_t;
struct HSamplerState_t;
struct HVertexDeclaration_t;
struct HVertexProgram_t;
struct HFragmentProgram_t;
struct HComputeProgram_t;
struct HHullProgram_t;
struct HDomainProgram_t;
struct HGeometryProgram_t;
struct HQuery_t;
struct HCommandBuffer_t;

/// The result `Present` gives for failures other than device removal (the value of E_FAIL).
constexpr i32 RESULT_FAIL = i32(0x80004005u);
} // namespace Graphics

// ---- Enumerations -------------------------------------------------------------------------------------------

/// Kinds of device object: the allocation kind, the notification kind and the live-counter index.
enum EResourceType : u32
{
    RESOURCETYPE_MISC = 0,
    RESOURCETYPE_TEXTURE = 1,
    RESOURCETYPE_RENDERTEXTURE = 2,
    RESOURCETYPE_SURFACE = 3,
    RESOURCETYPE_INDEXBUFFER = 4,
    RESOURCETYPE_VERTEXBUFFER = 5,
    RESOURCETYPE_VERTEXPROGRAM = 6,
    RESOURCETYPE_FRAGMENTPROGRAM = 7,
    RESOURCETYPE_COMPUTEPROGRAM = 8,
    RESOURCETYPE_HULLPROGRAM = 9,
    RESOURCETYPE_DOMAINPROGRAM = 10,
    RESOURCETYPE_GEOMETRYPROGRAM = 11,
    RESOURCETYPE_CONSTANTBUFFER = 12,
    RESOURCETYPE_VERTEXDECLARATION = 13,
    RESOURCETYPE_CONTEXT = 14,
    RESOURCETYPE_DEVICE = 15,
    RESOURCETYPE_COMMANDBUFFER = 16,
    RESOURCETYPE_RENDERSETUP = 17,
    RESOURCETYPE_SAMPLERSTATE = 18,
    RESOURCETYPE_QUERY = 19,
    RESOURCETYPE_TEXTUREBUFFER = 20,
    RESOURCETYPE_COUNT = 23,
};

/// Index formats (the DXGI codes of 16-bit and 32-bit unsigned integers).
enum EIndexType : i32
{
    INDEXTYPE_32 = 42,
    INDEXTYPE_16 = 57,
};

/// Buffer usage; 0 to 2 are the Direct3D usages of the same number, 4 the default usage with target binding.
enum EUsageType : i32
{
    USAGETYPE_DEFAULT = 0,
    USAGETYPE_IMMUTABLE = 1,
    USAGETYPE_DYNAMIC = 2,
    USAGETYPE_RENDERTARGET = 4,
};

/// Buffer pool; system memory is a staging resource with CPU read and write access and no binding.
enum EPoolType : i32
{
    POOLTYPE_DEFAULT = 0,
    POOLTYPE_SYSMEM = 1,
};

/// Multisample types: 1 to 8 are sample counts; 9 to 12 are coverage types (see GetMultisampleDesc).
enum EMultisampleType : u32
{
    MULTISAMPLE_NONE = 1,
    MULTISAMPLE_2X = 2,
    MULTISAMPLE_4X = 4,
    MULTISAMPLE_8X = 8,
    MULTISAMPLE_8XCSAA = 9,
    MULTISAMPLE_16XCSAA = 10,
    MULTISAMPLE_16XQCSAA = 11,
    MULTISAMPLE_32XCSAA = 12,
};

enum ETextureType : u32
{
    TEXTURE_TYPE_1D = 0,
    TEXTURE_TYPE_2D = 1,
    TEXTURE_TYPE_VOLUME = 2,
    TEXTURE_TYPE_CUBE = 3,
};

/// The fail codes handed to the message callback, with the text the callback receives.
#define GRAPHICS_FAIL_CODE_LIST(X)                                                                                     \
    X(COMMAND_BUFFER_OVERRUN, "COMMAND_BUFFER_OVERRUN The command buffer is full which causes a CPU stall.")           \
    X(LOCK_RESOURCE_FOR_READ_IS_STALLING,                                                                              \
      "LOCK_RESOURCE_FOR_READ_IS_STALLING A call to a Lock function for reading e.g. LockVertexBuffer() caused "       \
      "a CPU stall while waiting for the data from the GPU. You have to call AsyncUpdateSysMemCopy() earlier to "      \
      "avoid this.")                                                                                                   \
    X(DXGI_FACTORY_CREATION_FAILED, "DXGI_FACTORY_CREATION_FAILED")                                                    \
    X(DXGI_ADAPTER_CREATION_FAILED, "DXGI_ADAPTER_CREATION_FAILED")                                                    \
    X(DXGI_OUTPUT_CREATION_FAILED, "DXGI_OUTPUT_CREATION_FAILED")                                                      \
    X(DEVICE_CREATION_FAILED, "DEVICE_CREATION_FAILED")                                                                \
    X(CONTEXT_CREATION_FAILED, "CONTEXT_CREATION_FAILED")                                                              \
    X(SWAPCHAIN_CREATION_FAILED, "SWAPCHAIN_CREATION_FAILED")                                                          \
    X(BACKBUFFER_CREATION_FAILED, "BACKBUFFER_CREATION_FAILED")                                                        \
    X(MAINBUFFERS_CREATION_FAILED, "MAINBUFFERS_CREATION_FAILED")                                                      \
    X(EVENTQUERIES_CREATION_FAILED, "EVENTQUERIES_CREATION_FAILED")                                                    \
    X(VERTEXBUFFER_CREATION_FAILED, "VERTEXBUFFER_CREATION_FAILED")                                                    \
    X(INDEXBUFFER_CREATION_FAILED, "INDEXBUFFER_CREATION_FAILED")                                                      \
    X(CONSTANTBUFFER_CREATION_FAILED, "CONSTANTBUFFER_CREATION_FAILED")                                                \
    X(INPUTLAYOUT_CREATION_FAILED, "INPUTLAYOUT_CREATION_FAILED")                                                      \
    X(VERTEXPROGRAM_CREATION_FAILED, "VERTEXPROGRAM_CREATION_FAILED")                                                  \
    X(FRAGMENTPROGRAM_CREATION_FAILED, "FRAGMENTPROGRAM_CREATION_FAILED")                                              \
    X(COMPUTEPROGRAM_CREATION_FAILED, "COMPUTEPROGRAM_CREATION_FAILED")                                                \
    X(HULLPROGRAM_CREATION_FAILED, "HULLPROGRAM_CREATION_FAILED")                                                      \
    X(DOMAINPROGRAM_CREATION_FAILED, "DOMAINPROGRAM_CREATION_FAILED")                                                  \
    X(GEOMETRYPROGRAM_CREATION_FAILED, "GEOMETRYPROGRAM_CREATION_FAILED")                                              \
    X(RENDERTARGET_CREATION_FAILED, "RENDERTARGET_CREATION_FAILED")                                                    \
    X(TEXTURE_1D_CREATION_FAILED, "TEXTURE_1D_CREATION_FAILED")                                                        \
    X(TEXTURE_2D_CREATION_FAILED, "TEXTURE_2D_CREATION_FAILED")                                                        \
    X(TEXTURE_3D_CREATION_FAILED, "TEXTURE_3D_CREATION_FAILED")                                                        \
    X(TEXTURE_CUBE_CREATION_FAILED, "TEXTURE_CUBE_CREATION_FAILED")                                                    \
    X(SRV_CREATION_FAILED, "SRV_CREATION_FAILED")                                                                      \
    X(DSV_CREATION_FAILED, "DSV_CREATION_FAILED")                                                                      \
    X(RTV_CREATION_FAILED, "RTV_CREATION_FAILED")                                                                      \
    X(UAV_CREATION_FAILED, "UAV_CREATION_FAILED")                                                                      \
    X(DEPTHSTENCILSSTATE_CREATION_FAILED, "DEPTHSTENCILSSTATE_CREATION_FAILED")                                        \
    X(BLENDSTATE_CREATION_FAILED, "BLENDSTATE_CREATION_FAILED")                                                        \
    X(RASTERIZERSTATE_CREATION_FAILED, "RASTERIZERSTATE_CREATION_FAILED")                                              \
    X(SAMPLERSTATE_CREATION_FAILED, "SAMPLERSTATE_CREATION_FAILED")                                                    \
    X(OCCLUSIONQUERY_CREATION_FAILED, "OCCLUSIONQUERY_CREATION_FAILED")                                                \
    X(TIMESTAMPQUERY_CREATION_FAILED, "TIMESTAMPQUERY_CREATION_FAILED")                                                \
    X(TIMESTAMPDISJOINTQUERY_CREATION_FAILED, "TIMESTAMPDISJOINTQUERY_CREATION_FAILED")                                \
    X(TEXTUREBUFFER_CREATION_FAILED, "TEXTUREBUFFER_CREATION_FAILED")                                                  \
    X(DEVICE_REMOVED, "DEVICE_REMOVED")                                                                                \
    X(DEVICE_RESET, "DEVICE_RESET")                                                                                    \
    X(DEVICE_UNKNOWN_ERROR, "DEVICE_UNKNOWN_ERROR")

enum EFailCode : i32
{
#define GRAPHICS_FAIL_CODE_ENUM(name, text) name,
    GRAPHICS_FAIL_CODE_LIST(GRAPHICS_FAIL_CODE_ENUM)
#undef GRAPHICS_FAIL_CODE_ENUM
    FAIL_CODE_COUNT
};

/// The code's text; "UNKNOWN" for a value outside the table.
const char* GetFailCodeName(i32 code);

// ---- Callbacks and records ----------------------------------------------------------------------------------

/// (user data, 0, size, alignment, memory tag byte, resource type) -> block or null.
typedef void* (*GraphicsAllocateCallback)(void* user, u64 zero, u64 size, u64 alignment, u8 memory_tag, u32 type);
/// (user data, 0, block).
typedef void (*GraphicsFreeCallback)(void* user, u64 zero, void* block);
/// (user value, record, resource type, name or null).
typedef void (*ResourceCreatedCallback)(void* user, void* record, u32 type, const char* name);
/// (user value, record, resource type).
typedef void (*ResourceDestroyedCallback)(void* user, void* record, u32 type);
/// (fail code or message level, text, user value) -> the program's answer.
typedef i32 (*GraphicsMessageCallback)(i32 code, const char* text, void* user);

/// One byte carried by graphics resources: bits 0-5 the memory group (a memory tag), bit 6 the pool
/// bit, bit 7 the origin bit (1 = content from a file, 0 = code).
struct SGraphicsMemoryTag
{
    u8 m_Value = 0;

    SGraphicsMemoryTag() = default;
    /// (group AND 0x3F) with flag bit 1 as the pool bit and flag bit 0 as the origin bit; higher bits
    /// of either are dropped.
    SGraphicsMemoryTag(u32 group, u32 flags)
        : m_Value(u8((group & 0x3F) | (((flags >> 1) & 1) << 6) | ((flags & 1) << 7)))
    {
    }
    u8 GetGroup() const { return m_Value & 0x3F; }
    bool IsPool() const { return (m_Value & 0x40) != 0; }
    bool IsContent() const { return (m_Value & 0x80) != 0; }
};
static_assert(sizeof(SGraphicsMemoryTag) == 1, "the tag is one byte");

/// Bits of SDeviceCreateParams::m_ThreadingFlags.
constexpr u32 THREADINGFLAG_THREADSAFE_DEVICE = 1u << 3;
constexpr u32 THREADINGFLAG_LOCKED_IMMEDIATE_CONTEXT = 1u << 5;

/// Bits of SDeviceCreateParams::m_Flags: the multisample type, the refresh rate, full screen, minimise,
/// the synchronous option (CPU locks wait, no multisampled companions, no frame tracking) and the debug layer.
constexpr u32 DEVICEFLAG_MULTISAMPLE_MASK = 0xFFFF;
constexpr u32 DEVICEFLAG_REFRESH_SHIFT = 16;
constexpr u32 DEVICEFLAG_FULLSCREEN = 1u << 24;
constexpr u32 DEVICEFLAG_MINIMISE = 1u << 25;
constexpr u32 DEVICEFLAG_SYNCHRONOUS = 1u << 26;
constexpr u32 DEVICEFLAG_DEBUG_LAYER = 1u << 27;

/// Device creation parameters; also the argument of SetDisplayMode.
struct SDeviceCreateParams
{
    ResourceCreatedCallback m_OnResourceCreated = nullptr;
    ResourceDestroyedCallback m_OnResourceDestroyed = nullptr;
    /// The notification user value; null turns both notifications off.
    void* m_CallbackUserData = nullptr;
    /// Stored, never called.
    void* m_StoredFunctions[3] = {};
    void* m_StoredPointer = nullptr;
    GraphicsAllocateCallback m_Allocate = nullptr;
    GraphicsFreeCallback m_Free = nullptr;
    void* m_AllocatorUserData = nullptr;
    u32 m_PresentInterval = 0;
    /// Stored only (the game passes its engine name).
    const char* m_Title = nullptr;
    SVirtualWindow* m_Window = nullptr;
    u32 m_ThreadingFlags = 0;
    GraphicsMessageCallback m_MessageCallback = nullptr;
    void* m_MessageUserData = nullptr;
    u32 m_Width = 0;
    u32 m_Height = 0;
    /// Negative: choose automatically.
    i32 m_AdapterIndex = -1;
    /// Above 0: applied, clamped to 3.
    i32 m_MaxFrameLatency = 0;
    u32 m_DisplayOutputIndex = 0;
    /// Further presentation values, stored.
    u32 m_PresentationValues[2] = {};
    u32 m_Flags = MULTISAMPLE_NONE;
    /// The memory tag of every record allocation.
    u8 m_MemoryTag = 0;
};

/// InitializeDevice's record: back-buffer format, sRGB flag, size, and the flag word.
struct SSwapChainInitParams
{
    u32 m_Format = 28;
    u32 m_SRGB = 0;
    u32 m_Width = 0;
    u32 m_Height = 0;
    /// Wanted refresh rate in Hz, 0 = any.
    u32 m_RefreshRate : 8;
    /// Buffers including the front buffer; at least 2.
    u32 m_BufferCount : 2;
    u32 m_FullScreen : 1;
    u32 m_Unused : 21;

    SSwapChainInitParams() : m_RefreshRate(0), m_BufferCount(2), m_FullScreen(0), m_Unused(0) {}
};

/// The device information record: sixteen 32-bit slots.
struct SDeviceInfo
{
    u32 m_Reserved0[4];
    u32 m_Width;
    u32 m_Height;
    u32 m_RefreshNumerator;
    u32 m_RefreshDenominator;
    f32 m_AspectRatio;
    u32 m_PresentInterval;
    u32 m_Reserved10;
    u32 m_MultisampleType;
    u32 m_Reserved12;
    /// Bit 0: the swap chain is in full-screen state.
    u32 m_Flags;
    u32 m_Reserved14[2];
};
static_assert(sizeof(SDeviceInfo) == 64, "sixteen slots");

/// Slots of the statistics record.
enum EDeviceStat : u32
{
    DEVICESTAT_GPU_BEHIND = 9,
    DEVICESTAT_GPU_FRAME_TIME_LOW = 10,
    DEVICESTAT_GPU_FRAME_TIME_HIGH = 11,
    DEVICESTAT_DRAW_CALLS = 12,
    DEVICESTAT_CONSTANT_BYTES_UPLOADED = 13,
    DEVICESTAT_CONSTANT_BYTES_WRITTEN = 17,
    DEVICESTAT_COUNT = 21,
};

/// The statistics record: twenty-one 32-bit slots (EDeviceStat).
struct SDeviceStats
{
    u32 m_Slots[DEVICESTAT_COUNT];
};

/// The adapter information record; the name is UTF-8.
struct SAdapterInfo
{
    char m_Name[384];
    u64 m_DedicatedVideoMemory;
    u64 m_DedicatedSystemMemory;
    u64 m_SharedSystemMemory;
    u32 m_DeviceId;
    u32 m_VendorId;
    u32 m_Words[6];
};

/// An output's description; the device name is UTF-8.
struct SOutputDescription
{
    char m_DeviceName[96];
    i32 m_Left, m_Top, m_Right, m_Bottom;
    u32 m_AttachedToDesktop;
    u32 m_Rotation;
    void* m_Monitor;
};

/// A display mode as EnumerateDisplayModes lists it: seven 32-bit words.
struct SDisplayModeDesc
{
    u32 m_Width;
    u32 m_Height;
    u32 m_RefreshNumerator;
    u32 m_RefreshDenominator;
    u32 m_Format;
    u32 m_ScanlineOrdering;
    u32 m_Scaling;
};

/// A display mode as GetDisplayMode answers it.
struct SDisplayModeSummary
{
    u32 m_Width;
    u32 m_Height;
    /// Whole Hz (numerator / denominator, truncated).
    u32 m_RefreshRate;
};

struct SMultisampleDesc
{
    u32 m_Count;
    u32 m_Quality;
};

struct SVertexBufferParams
{
    i32 m_ElementSize;
    i32 m_ElementCount;
    i32 m_UsageType;
    i32 m_PoolType;
    const void* m_Data = nullptr;
    const char* m_Name;
    /// GPU copies of a dynamic buffer; negative means one, at most 4.
    i32 m_CopyCount = -1;
    SGraphicsMemoryTag m_MemoryTag;
    u8 m_UnorderedAccess : 1;
    u8 m_CreateSRV : 1;

    /// Stores the arguments; no initial data, copy count -1, both flags false.
    SVertexBufferParams(i32 element_size, i32 element_count, i32 usage_type, i32 pool_type, const char* name,
                        SGraphicsMemoryTag memory_tag)
        : m_ElementSize(element_size), m_ElementCount(element_count), m_UsageType(usage_type), m_PoolType(pool_type),
          m_Name(name), m_MemoryTag(memory_tag), m_UnorderedAccess(0), m_CreateSRV(0)
    {
    }
};

struct SIndexBufferParams
{
    i32 m_IndexType;
    i32 m_ElementCount;
    i32 m_UsageType;
    i32 m_PoolType;
    const void* m_Data = nullptr;
    const char* m_Name;
    SGraphicsMemoryTag m_MemoryTag;
    u8 m_UnorderedAccess : 1;
    u8 m_CreateSRV : 1;

    /// Stores the arguments; no initial data, both flags false.
    SIndexBufferParams(i32 index_type, i32 element_count, i32 usage_type, i32 pool_type, const char* name,
                       SGraphicsMemoryTag memory_tag)
        : m_IndexType(index_type), m_ElementCount(element_count), m_UsageType(usage_type), m_PoolType(pool_type),
          m_Name(name), m_MemoryTag(memory_tag), m_UnorderedAccess(0), m_CreateSRV(0)
    {
    }
};

/// The names the model-format records use for the same two records.
typedef SVertexBufferParams SVertexBufferCreateParams;
typedef SIndexBufferParams SIndexBufferCreateParams;

struct STextureBufferParams
{
    u32 m_Format = 0;
    i32 m_ElementCount = 0;
    i32 m_UsageType = USAGETYPE_DEFAULT;
    i32 m_PoolType = POOLTYPE_DEFAULT;
    const void* m_Data = nullptr;
    const char* m_Name = nullptr;
    u32 m_StructureByteStride = 0;
    u8 m_StructuredBuffer : 1;
    u8 m_UnorderedAccess : 1;
    u8 m_RawViews : 1;
    u8 m_AppendCounter : 1;
    u8 m_DrawIndirectArgs : 1;
    u8 m_HiddenCounter : 1;
    u8 m_IndexBufferBinding : 1;
    u8 m_VertexBufferBinding : 1;
    SGraphicsMemoryTag m_MemoryTag;

    STextureBufferParams()
        : m_StructuredBuffer(0), m_UnorderedAccess(0), m_RawViews(0), m_AppendCounter(0), m_DrawIndirectArgs(0),
          m_HiddenCounter(0), m_IndexBufferBinding(0), m_VertexBufferBinding(0)
    {
    }
};

struct SConstantBufferParams
{
    u32 m_SizeInBytes = 0;
    u32 m_UsageType = USAGETYPE_DEFAULT;
    const void* m_Data = nullptr;
    const char* m_Name = nullptr;
    SGraphicsMemoryTag m_MemoryTag;
};

/// Compiled code of one program (our program container) and its name.
struct SProgramParams
{
    const void* m_Code = nullptr;
    u64 m_CodeSize = 0;
    const char* m_Name = nullptr;
};

struct SCommandBufferParams
{
    u32 m_Usage = USAGETYPE_DYNAMIC;
};

/// BeginCommandBuffer's argument: the render setup to bind and the command buffer to record into.
struct SCommandBufferBinding
{
    Graphics::HRenderSetup_t* m_RenderSetup = nullptr;
    Graphics::HCommandBuffer_t* m_CommandBuffer = nullptr;
};

/// The targets of a pass: a depth target, up to eight colour targets and up to sixteen unordered-access
/// outputs (eight buffers, eight textures); the counts are the entries before the first null.
struct SRenderSetupParams
{
    Graphics::HTexture_t* m_DepthTarget = nullptr;
    Graphics::HTexture_t* m_ColorTargets[8] = {};
    Graphics::HTextureBuffer_t* m_UAVBuffers[8] = {};
    Graphics::HTexture_t* m_UAVTextures[8] = {};
    u32 m_Unused = 0;
    /// Four bits per colour target, target i in bits 4i to 4i+3.
    u32 m_ColorWriteMasks = 0xFFFFFFFFu;
    /// Bits 3-6: the unordered-access start slot, RENDERSETUP_UAV_AFTER_TARGETS right after the colour targets.
    u32 m_Flags = 0;
};
constexpr u32 RENDERSETUP_UAV_AFTER_TARGETS = 15;

enum ETexFilter : u32
{
    TEXFILTER_POINT = 0,
    TEXFILTER_LINEAR = 1,
    TEXFILTER_LINEAR_MIPLINEAR = 2,
    TEXFILTER_LINEAR_MIPPOINT = 3,
    TEXFILTER_POINT_MIPLINEAR = 4,
    TEXFILTER_POINT_MIPPOINT = 5,
    TEXFILTER_ANISOTROPIC_MIPLINEAR = 6,
};

/// A sampler's description. Samplers are shared by the hash of every byte of the record, so the
/// constructor clears it all (padding included) before the defaults are written.
struct SSamplerStateParams
{
    u32 m_AddressU;
    u32 m_AddressV;
    u32 m_AddressW;
    /// 0 for an ordinary sampler, else the comparison function.
    u32 m_CompareFunc;
    f32 m_LodBias;
    u32 m_MinFilter;
    u32 m_MagFilter;
    u32 m_Unused[3];
    f32 m_MinMip;
    f32 m_MaxMip;
    u8 m_MaxAniso;
    /// Border colour all ones instead of all zeros.
    u8 m_BorderWhite;
    u8 m_Padding[2];

    SSamplerStateParams()
    {
        std::memset(static_cast<void*>(this), 0, sizeof(*this));
        m_AddressU = m_AddressV = m_AddressW = 1;
        m_MaxMip = 15.0f;
        m_MaxAniso = 1;
    }
};
static_assert(sizeof(SSamplerStateParams) == 52, "no hidden padding in the hashed record");

enum EVertexElementType : i32
{
    ELEMENTTYPE_SNORM16 = 0,
    ELEMENTTYPE_UNORM16 = 1,
    ELEMENTTYPE_SINT32 = 2,
    ELEMENTTYPE_UINT32 = 3,
    ELEMENTTYPE_FLOAT32 = 4,
    ELEMENTTYPE_FLOAT16 = 5,
    ELEMENTTYPE_UNORM8 = 6,
    ELEMENTTYPE_SINT16 = 7,
    ELEMENTTYPE_UINT16 = 8,
    ELEMENTTYPE_UNORM10_10_10_2 = 9,
    ELEMENTTYPE_UINT8 = 10,
    ELEMENTTYPE_COUNT = 11,
};

/// Vertex element usages (semantics); VOID only reserves its bytes in the stream.
enum EVertexUsage : i32
{
    VERTEXUSAGE_POSITION = 0,
    VERTEXUSAGE_BLENDWEIGHT = 1,
    VERTEXUSAGE_BLENDINDICES = 2,
    VERTEXUSAGE_NORMAL = 3,
    VERTEXUSAGE_PSIZE = 4,
    VERTEXUSAGE_TEXCOORD = 5,
    VERTEXUSAGE_TANGENT = 6,
    VERTEXUSAGE_BINORMAL = 7,
    VERTEXUSAGE_TESSFACTOR = 8,
    VERTEXUSAGE_POSITIONT = 9,
    VERTEXUSAGE_COLOR = 10,
    VERTEXUSAGE_FOG = 11,
    VERTEXUSAGE_DEPTH = 12,
    VERTEXUSAGE_SAMPLE = 13,
    VERTEXUSAGE_VOID = 14,
    VERTEXUSAGE_COUNT = 15,
};

constexpr i32 MAX_VERTEX_STREAM_COUNT = 4;
constexpr u32 MAX_VERTEX_ELEMENTS = 16;

struct SVertexElement
{
    i32 m_Stream;
    i32 m_Components;
    i32 m_Type;
    i32 m_Usage;
    i32 m_UsageIndex;
};

struct SInstancedVertexElement
{
    SVertexElement m_Element;
    i32 m_StepRate;
};

/// A 2D texture or array (also multisampled render and depth targets). Formats are DXGI numbers or the packed
/// layouts 1000 (B8G8R8A8 bytes), 1001 (A4R4G4B4), 1002 (R5G6B5) and 1003 (luminance, alpha), converted to 28.
struct STexture2DParams
{
    u32 m_Width = 0;
    u32 m_Height = 0;
    u32 m_NumSlices = 1;
    /// 0 makes the whole chain.
    u32 m_MipLevels = 1;
    u32 m_Format = 28;
    u32 m_MultisampleType = MULTISAMPLE_NONE;
    i32 m_UsageType = USAGETYPE_DEFAULT;
    i32 m_PoolType = POOLTYPE_DEFAULT;
    const char* m_Name = nullptr;
    /// Every subresource back to back, mip-major unless m_DataSliceMajor.
    const void* m_Data = nullptr;
    u32 m_DataSliceMajor = 0;
    u32 m_FlagsLow : 3;
    u32 m_GenerateMips : 1;
    u32 m_Typeless : 1;
    u32 m_SRGB : 1;
    u32 m_UnorderedAccess : 1;
    u32 m_MipLevelClamp : 4;
    u32 m_FlagsHigh : 21;
    SGraphicsMemoryTag m_MemoryTag;

    STexture2DParams()
        : m_FlagsLow(0), m_GenerateMips(0), m_Typeless(0), m_SRGB(0), m_UnorderedAccess(0), m_MipLevelClamp(0),
          m_FlagsHigh(0)
    {
    }
};

/// A cube texture or cube array: m_NumSlices cubes of six faces.
struct SCubeTextureParams
{
    u32 m_Edgelength = 0;
    u32 m_NumSlices = 1;
    u32 m_MipLevels = 1;
    u32 m_Format = 28;
    i32 m_UsageType = USAGETYPE_DEFAULT;
    i32 m_PoolType = POOLTYPE_DEFAULT;
    const char* m_Name = nullptr;
    const void* m_Data = nullptr;
    u32 m_DataSliceMajor = 0;
    u32 m_FlagsLow : 1;
    u32 m_SRGB : 1;
    u32 m_FlagsMid : 2;
    u32 m_GenerateMips : 1;
    u32 m_Typeless : 1;
    u32 m_FlagsHigh : 26;
    SGraphicsMemoryTag m_MemoryTag;

    SCubeTextureParams() : m_FlagsLow(0), m_SRGB(0), m_FlagsMid(0), m_GenerateMips(0), m_Typeless(0), m_FlagsHigh(0) {}
};

/// A 1D texture or 1D array.
struct STexture1DParams
{
    u32 m_Width = 0;
    u32 m_NumSlices = 1;
    u32 m_MipLevels = 1;
    u32 m_Format = 28;
    i32 m_UsageType = USAGETYPE_DEFAULT;
    i32 m_PoolType = POOLTYPE_DEFAULT;
    const char* m_Name = nullptr;
    const void* m_Data = nullptr;
    u32 m_DataSliceMajor = 0;
    u32 m_FlagsLow : 1;
    u32 m_SRGB : 1;
    u32 m_FlagsMid : 2;
    u32 m_UnorderedAccess : 1;
    u32 m_FlagsHigh : 27;
    SGraphicsMemoryTag m_MemoryTag;

    STexture1DParams() : m_FlagsLow(0), m_SRGB(0), m_FlagsMid(0), m_UnorderedAccess(0), m_FlagsHigh(0) {}
};

/// A volume texture; each mip halves the depth too.
struct SVolumeTextureParams
{
    u32 m_Width = 0;
    u32 m_Height = 0;
    u32 m_Depth = 0;
    u32 m_MipLevels = 1;
    u32 m_Format = 28;
    i32 m_UsageType = USAGETYPE_DEFAULT;
    i32 m_PoolType = POOLTYPE_DEFAULT;
    const char* m_Name = nullptr;
    const void* m_Data = nullptr;
    u32 m_DataSliceMajor = 0;
    u32 m_FlagsLow : 1;
    u32 m_SRGB : 1;
    u32 m_GenerateMips : 1;
    u32 m_FlagsMid : 1;
    u32 m_UnorderedAccess : 1;
    u32 m_FlagsHigh : 27;
    SGraphicsMemoryTag m_MemoryTag;

    SVolumeTextureParams()
        : m_FlagsLow(0), m_SRGB(0), m_GenerateMips(0), m_FlagsMid(0), m_UnorderedAccess(0), m_FlagsHigh(0)
    {
    }
};

/// CreateTextureFormatAlias's record: flag bit 0 sRGB, bits 1 and 2 read-only depth and stencil.
struct STextureFormatAliasParams
{
    Graphics::HTexture_t* m_Source = nullptr;
    u32 m_Format = 0;
    const char* m_Name = nullptr;
    u32 m_Flags = 0;
};

/// The model-format records' names for buffer handles.
typedef Graphics::HIndexBuffer_t* IndexBufferHandle;
typedef Graphics::HVertexBuffer_t* VertexBufferHandle;

// ---- Errors -----------------------------------------------------------------------------------------------

/// Puts the display back into a safe state, logs the native error and hands the code to the message
/// callback (returning its answer); without a callback logs one line and ends the process with status 1
/// through the fatal hook.
i32 ReportError(SGraphicsDevice* device, i32 code, NDx11::HRESULT native_result);
/// A null callback selects the logging exit path.
void SetMessageCallback(SGraphicsDevice* device, GraphicsMessageCallback callback, void* user);
GraphicsMessageCallback GetMessageCallback(SGraphicsDevice* device, void** user);
/// Asks the native device for its removed reason and returns it; with a buffer also writes a sentence
/// (at most `size` bytes, terminated).
NDx11::HRESULT GetDeviceRemovedReasonText(SGraphicsDevice* device, char* buffer, u32 size);
/// The process end ReportError uses when no callback is installed (status 1). Null restores the default,
/// which flushes the C streams and calls _exit.
typedef void (*GraphicsFatalHook)(i32 status);
void GraphicsDeviceSetFatalHook(GraphicsFatalHook hook);

// ---- Adapters, outputs, modes, gamma, formats ---------------------------------------------------------------

/// Lists the display modes of output 0 of the adapter (see FindAdapter for the index) without a device.
bool EnumerateDisplayModes(i32* adapter_index, i32* mode_count, SDisplayModeDesc* modes);
/// Picks an adapter of the factory: the requested one, or with a negative index the first adapter unless
/// one is named "NVIDIA PerfHUD". Writes the index found (-1 for none) and the kind (2 PerfHUD, else 1).
bool FindAdapter(NDx11::IFactory* factory, i32* adapter_index, NDx11::IAdapter** adapter, i32* kind);
u32 GetOutputCount(SGraphicsDevice* device);
u32 GetOutputIndex(SGraphicsDevice* device);
void GetOutputDesc(SGraphicsDevice* device, u32 output_index, SOutputDescription* desc);
/// -1 selects the current output.
u32 GetDisplayModeCount(SGraphicsDevice* device, i32 output_index);
void GetDisplayMode(SGraphicsDevice* device, u32 mode_index, i32 output_index, SDisplayModeSummary* summary);
void GetAdapterInfo(SGraphicsDevice* device, SAdapterInfo* info);
/// Clamps the power to 0.1 to 2 and sets the display's gamma ramp.
void SetGamma(SGraphicsDevice* device, f32 power);
bool IsMultisampleTypeSupported(SGraphicsDevice* device, u32 type);
void GetMultisampleDesc(SGraphicsDevice* device, u32 type, SMultisampleDesc* desc);
bool CheckFormatSupport(SGraphicsDevice* device, i32 format, u32 texture_type, i32 usage, u32 mip_count);

// ---- Pixel-format rules -----------------------------------------------------------------------------------------

/// Bytes per pixel, or per 4 x 4 block of a block-compressed format; 0 for formats without a size.
u32 GetFormatElementSize(u32 format);
bool IsBlockCompressedFormat(u32 format);
/// 2 for block-compressed formats (4 x 4 blocks), else 0.
u32 GetFormatBlockShift(u32 format);
bool IsDepthFormat(u32 format);
/// The format shaders read a depth format as; 0 for other formats.
u32 GetDepthShaderFormat(u32 format);
/// The typeless family, 0 for formats without one.
u32 GetTypelessFormat(u32 format);
bool IsTypelessFormat(u32 format);
u32 GetSrgbFormat(u32 format);
u32 GetLinearFormat(u32 format);
bool IsPow2u(u32 x);
/// Index of the highest set bit, 0 for 0.
u32 Log2u(u32 x);

// ---- Device and contexts --------------------------------------------------------------------------------------

/// Makes the device, its native device and immediate context, the output lists and the frame timer;
/// null when the native device could not be made.
SGraphicsDevice* CreateDevice(const SDeviceCreateParams& params);
/// A deferred context (or, inside CreateDevice, the immediate one); null when the native one failed.
Graphics::HContext_t* CreateContext(SGraphicsDevice* device);
/// Destroys a deferred context.
void DestroyContext(Graphics::HContext_t* context);
/// Takes the whole device down (null is ignored).
void DestroyDevice(SGraphicsDevice* device);
Graphics::HContext_t* GetImmediateContext(SGraphicsDevice* device);
/// True when the context has no lock or its lock was free; never waits.
bool TryLockContext(Graphics::HContext_t* context);
/// Resets the cached state, clears the native state, binds no render setup and rebinds the alpha-test
/// constants.
void ResetContext(Graphics::HContext_t* context);
/// Applies every pending state so that other code may draw with the native context directly.
void CommitContextState(Graphics::HContext_t* context);
/// Scissor rectangles (left, top, right, bottom); at most 16.
struct SScissorRect
{
    i32 m_Left, m_Top, m_Right, m_Bottom;
};
void SetScissorRects(Graphics::HContext_t* context, u32 count, const SScissorRect* rects);
NDx11::IContext* GetNativeContext(Graphics::HContext_t* context);
SGraphicsDevice* GetContextDevice(Graphics::HContext_t* context);
NDx11::IDevice* GetNativeDevice(SGraphicsDevice* device);
/// Nothing to purge on this device layer.
void PurgeInactiveResources(SGraphicsDevice* device);
/// Opens a named debugger region; names past 99 characters are cut. The context is not used.
void BeginPerfEvent(Graphics::HContext_t* context, const char* name);
void EndPerfEvent(Graphics::HContext_t* context);
/// Enter and leave the context's lock when it has one.
void LockContext(Graphics::HContext_t* context);
void UnlockContext(Graphics::HContext_t* context);
inline void EnterContextLock(Graphics::HContext_t* context)
{
    LockContext(context);
}
inline void LeaveContextLock(Graphics::HContext_t* context)
{
    UnlockContext(context);
}

// ---- Swap chain, presentation, display modes, frame timer ------------------------------------------------------

/// Makes the swap chain, the back-buffer surface and the built-in resources; always true.
bool InitializeDevice(SGraphicsDevice* device, const SSwapChainInitParams& init_params);
/// 0 on success (also when occluded), DXGI_ERROR_DEVICE_REMOVED's value when removed or reset, else
/// Graphics::RESULT_FAIL.
i32 Present(SGraphicsDevice* device);
void SetPresentInterval(SGraphicsDevice* device, u32 interval);
/// Accepted and ignored.
void SetPresentOption(SGraphicsDevice* device, u32 value);
bool SetDisplayMode(SGraphicsDevice* device, const SDeviceCreateParams& create_params);
bool ResizeBackBuffer(SGraphicsDevice* device, u32 width, u32 height);
inline bool ApplyDeviceDisplayMode(SGraphicsDevice* device, const SDeviceCreateParams& create_params)
{
    return SetDisplayMode(device, create_params);
}
inline bool ResizeSwapChain(SGraphicsDevice* device, u32 width, u32 height)
{
    return ResizeBackBuffer(device, width, height);
}
void BeginFrameTiming(Graphics::HContext_t* context);
void EndFrameTiming(Graphics::HContext_t* context);
void GetDeviceInfo(SGraphicsDevice* device, SDeviceInfo* info);
void GetDeviceStats(SGraphicsDevice* device, SDeviceStats* stats);
u32 GetDeviceStat(SGraphicsDevice* device, u32 slot);
/// The back-buffer surface for selector 1, else null.
Graphics::HTexture_t* GetBackBufferSurface(SGraphicsDevice* device, u32 selector);

// ---- Buffers ---------------------------------------------------------------------------------------------------

Graphics::HVertexBuffer_t* CreateVertexBuffer(SGraphicsDevice* device, const SVertexBufferParams& params);
/// Null for an index type other than the two.
Graphics::HIndexBuffer_t* CreateIndexBuffer(SGraphicsDevice* device, const SIndexBufferParams& params);
Graphics::HTextureBuffer_t* CreateTextureBuffer(SGraphicsDevice* device, const STextureBufferParams& params);
Graphics::HConstantBuffer_t* CreateConstantBuffer(SGraphicsDevice* device, const SConstantBufferParams& params);
/// A vertex buffer sharing the texture buffer's GPU buffer.
Graphics::HVertexBuffer_t* CreateVertexBufferFromTextureBuffer(SGraphicsDevice* device,
                                                               Graphics::HTextureBuffer_t* texture_buffer);
void DestroyVertexBuffer(SGraphicsDevice* device, Graphics::HVertexBuffer_t* buffer);
/// Null does nothing; no notification.
void DestroyVertexBufferSilent(SGraphicsDevice* device, Graphics::HVertexBuffer_t* buffer);
void DestroyIndexBuffer(SGraphicsDevice* device, Graphics::HIndexBuffer_t* buffer);
void DestroyTextureBuffer(SGraphicsDevice* device, Graphics::HTextureBuffer_t* buffer);
void DestroyConstantBuffer(SGraphicsDevice* device, Graphics::HConstantBuffer_t* buffer);
/// Destroys a render surface (the back buffer among them).
void DestroySurface(SGraphicsDevice* device, Graphics::HTexture_t* surface);
u32 GetVertexBufferSize(const Graphics::HVertexBuffer_t* buffer);
u32 GetIndexBufferSize(const Graphics::HIndexBuffer_t* buffer);
u32 GetVertexBufferStride(const Graphics::HVertexBuffer_t* buffer);

// ---- Programs, queries, command buffers --------------------------------------------------------------------------

Graphics::HVertexProgram_t* CreateVertexProgram(SGraphicsDevice* device, const SProgramParams& creation_params);
Graphics::HFragmentProgram_t* CreateFragmentProgram(SGraphicsDevice* device, const SProgramParams& creation_params);
Graphics::HComputeProgram_t* CreateComputeProgram(SGraphicsDevice* device, const SProgramParams& creation_params);
Graphics::HHullProgram_t* CreateHullProgram(SGraphicsDevice* device, const SProgramParams& creation_params);
Graphics::HDomainProgram_t* CreateDomainProgram(SGraphicsDevice* device, const SProgramParams& creation_params);
Graphics::HGeometryProgram_t* CreateGeometryProgram(SGraphicsDevice* device, const SProgramParams& creation_params);
void DestroyVertexProgram(SGraphicsDevice* device, Graphics::HVertexProgram_t* program);
void DestroyFragmentProgram(SGraphicsDevice* device, Graphics::HFragmentProgram_t* program);
void DestroyComputeProgram(SGraphicsDevice* device, Graphics::HComputeProgram_t* program);
void DestroyHullProgram(SGraphicsDevice* device, Graphics::HHullProgram_t* program);
void DestroyDomainProgram(SGraphicsDevice* device, Graphics::HDomainProgram_t* program);
void DestroyGeometryProgram(SGraphicsDevice* device, Graphics::HGeometryProgram_t* program);

/// Bare native queries, kept and released by their callers.
NDx11::IQuery* CreateEventQuery(SGraphicsDevice* device);
NDx11::IQuery* CreateTimestampQuery(SGraphicsDevice* device);
NDx11::IQuery* CreateTimestampDisjointQuery(SGraphicsDevice* device);
Graphics::HQuery_t* CreateOcclusionQuery(SGraphicsDevice* device);
void DestroyQuery(SGraphicsDevice* device, Graphics::HQuery_t* query);
void BeginQuery(Graphics::HContext_t* context, Graphics::HQuery_t* query);
void BeginRawQuery(Graphics::HContext_t* context, NDx11::IQuery* query);
/// Ends the occlusion query; its result can then be read once.
void EndQuery(Graphics::HContext_t* context, Graphics::HQuery_t* query);
/// True (with the low 32 bits of the sample count written when `out_count` is set) the first time the
/// ended query's answer is there; false before, after, and for a query never ended.
bool GetQueryResult(Graphics::HContext_t* context, Graphics::HQuery_t* query, u32* out_count);
void IssueEventQuery(Graphics::HContext_t* context, NDx11::IQuery* query);
void IssueTimestampQuery(Graphics::HContext_t* context, NDx11::IQuery* query);
void EndDisjointQuery(Graphics::HContext_t* context, NDx11::IQuery* query);
/// True unless the query says its answer is not there yet (an error counts as done).
bool IsQueryDone(Graphics::HContext_t* context, NDx11::IQuery* query);
void DestroyEventQuery(SGraphicsDevice* device, NDx11::IQuery* query);
void DestroyTimestampQuery(SGraphicsDevice* device, NDx11::IQuery* query);
void DestroyTimestampDisjointQuery(SGraphicsDevice* device, NDx11::IQuery* query);
/// The timestamp, 0 unless the answer is there.
u64 GetTimestamp(Graphics::HContext_t* context, NDx11::IQuery* query);
/// 2 (frequency 0) when not there, else the disjoint flag with the frequency written.
u8 GetTimestampFrequency(Graphics::HContext_t* context, NDx11::IQuery* query, u64* out_frequency);

Graphics::HCommandBuffer_t* CreateCommandBuffer(SGraphicsDevice* device, const SCommandBufferParams& params);
void DestroyCommandBuffer(SGraphicsDevice* device, Graphics::HCommandBuffer_t* command_buffer);
void BeginCommandBuffer(Graphics::HContext_t* context, const SCommandBufferBinding& binding);
/// Finishes the recording into the command buffer; true when the native call succeeded.
bool EndCommandBuffer(Graphics::HContext_t* context);
void ExecuteCommandBuffer(Graphics::HContext_t* context, Graphics::HCommandBuffer_t* command_buffer);

/// Binds the setup's targets (null unbinds) and remembers it for the context or the recording.
void SetRenderSetup(Graphics::HContext_t* context, Graphics::HRenderSetup_t* render_setup);
Graphics::HRenderSetup_t* GetRenderSetup(Graphics::HContext_t* context);

// ---- Render setups, sampler states, vertex declarations ------------------------------------------------------------

Graphics::HRenderSetup_t* CreateRenderSetup(SGraphicsDevice* device, const SRenderSetupParams& params);
/// Null does nothing; unbinds the setup from the immediate context when bound there.
void DestroyRenderSetup(SGraphicsDevice* device, Graphics::HRenderSetup_t* render_setup);
/// Enable false drops the setup's own viewport (the full target is used again).
void SetRenderSetupViewport(Graphics::HRenderSetup_t* render_setup, bool enable, u32 width, u32 x, u32 height, u32 y,
                            f32 depth_range, f32 min_depth);
/// The stored viewport, or the first target's size with depth range 1; answers whether one is stored.
bool GetRenderSetupViewport(const Graphics::HRenderSetup_t* render_setup, bool* enable, u32* width, u32* x,
                            u32* height, u32* y, f32* depth_range, f32* min_depth);
/// A sampler shared by every request with byte-identical parameters (its reference count goes up).
Graphics::HSamplerState_t* CreateSamplerState(SGraphicsDevice* device, const SSamplerStateParams& params);
/// Drops one reference; the last frees the sampler.
void DestroySamplerState(SGraphicsDevice* device, Graphics::HSamplerState_t* sampler);
/// The native filter code the parameters give.
u32 SamplerFilter(const SSamplerStateParams& params);
/// An input layout checked against the vertex program's input signature, with the four stream strides.
Graphics::HVertexDeclaration_t* CreateVertexDeclaration(SGraphicsDevice* device, const SVertexElement* parameters,
                                                        u32 parameters_count, Graphics::HVertexProgram_t* program);
Graphics::HVertexDeclaration_t* CreateInstancedVertexDeclaration(SGraphicsDevice* device,
                                                                 const SVertexElement* parameters, u32 parameters_count,
                                                                 const SInstancedVertexElement* inst_parameters,
                                                                 u32 inst_parameters_count,
                                                                 Graphics::HVertexProgram_t* program);
void DestroyVertexDeclaration(SGraphicsDevice* device, Graphics::HVertexDeclaration_t* vertex_declaration);
u32 GetVertexDeclarationStride(const Graphics::HVertexDeclaration_t* vertex_declaration, i32 stream);

// ---- Textures, surfaces, uploads ----------------------------------------------------------------------------------------

Graphics::HTexture_t* CreateTexture(SGraphicsDevice* device, const STexture2DParams& params);
Graphics::HTexture_t* CreateCubeTexture(SGraphicsDevice* device, const SCubeTextureParams& params);
Graphics::HTexture_t* CreateTexture1D(SGraphicsDevice* device, const STexture1DParams& params);
Graphics::HTexture_t* CreateVolumeTexture(SGraphicsDevice* device, const SVolumeTextureParams& params);
bool UpdateTexture1D(Graphics::HContext_t* context, Graphics::HTexture_t* texture, u32 mip, u32 slice,
                     const void* source_data);
void* LockTexture1D(Graphics::HContext_t* context, Graphics::HTexture_t* texture, u32 mip, u32 slice, u32 lock_type);
void UnlockTexture1D(Graphics::HContext_t* context, Graphics::HTexture_t* texture, u32 mip, u32 slice);
void* LockTextureVolume(Graphics::HContext_t* context, Graphics::HTexture_t* texture, u32 mip, u32 lock_type,
                        u32* row_pitch, u32* slice_pitch);
void UnlockTextureVolume(Graphics::HContext_t* context, Graphics::HTexture_t* texture, u32 mip);
/// A render or depth target that is not part of a texture (counted as a surface).
Graphics::HTexture_t* CreateRenderSurface(SGraphicsDevice* device, u32 width, u32 height, u32 format, bool srgb,
                                          u32 multisample_type, const char* name, SGraphicsMemoryTag memory_tag);
/// A view of the resource: format 0 = the resource's; a negative first slice = from slice 0, a negative
/// count = one slice. Null for an unknown resource type.
NDx11::IShaderResourceView* CreateShaderResourceViewForResource(SGraphicsDevice* device, NDx11::IResource* resource,
                                                                u32 format, u32 first_mip, i32 first_slice,
                                                                i32 slice_count, u32 flags);
u32 GetSubresourceIndex(u32 mip, u32 slice, u32 mip_count);
/// A surface of one mip of a render target: one face of a cube, or a slice range (0 slices = to the end).
Graphics::HTexture_t* CreateSurface(SGraphicsDevice* device, Graphics::HTexture_t* texture, u32 mip, u32 face,
                                    u32 first_slice, u32 slice_count);
/// Upload one whole subresource (tight rows); always true except for a slice past the texture.
bool UpdateTexture(Graphics::HContext_t* context, Graphics::HTexture_t* texture, u32 mip, const void* source_data);
bool UpdateTextureSlice(Graphics::HContext_t* context, Graphics::HTexture_t* texture, u32 mip, u32 slice,
                        const void* source_data);
bool UpdateCubeFace(Graphics::HContext_t* context, Graphics::HTexture_t* texture, u32 mip, u32 face, u32 cube_index,
                    const void* source_data);
void DestroyTexture(SGraphicsDevice* device, Graphics::HTexture_t* texture);
void DestroyVolumeTexture(SGraphicsDevice* device, Graphics::HTexture_t* texture);
void DestroyCubeTexture(SGraphicsDevice* device, Graphics::HTexture_t* texture);
/// Destroys any kind of texture by its type.
void DestroyAnyTexture(SGraphicsDevice* device, Graphics::HTexture_t* tex);
NDx11::IResource* GetNativeTexture(Graphics::HTexture_t* texture);
NDx11::IRenderTargetView* GetTextureRTV(Graphics::HTexture_t* texture);

// ---- Locks, copies, clears -----------------------------------------------------------------------------------------
// Lock types: 1 read, 2 write, 3 read-write, 4 write-discard, 5 write-no-overwrite. Locks nest with the same
// type and return the same pointer; only the last unlock unmaps and copies.

/// A byte range of a texture buffer.
struct SBufferRange
{
    u32 m_Offset;
    u32 m_Size;
};

void* LockVertexBuffer(Graphics::HContext_t* context, Graphics::HVertexBuffer_t* buffer, u32 lock_type);
void UnlockVertexBuffer(Graphics::HContext_t* context, Graphics::HVertexBuffer_t* buffer);
void* LockIndexBuffer(Graphics::HContext_t* context, Graphics::HIndexBuffer_t* buffer, u32 lock_type);
void UnlockIndexBuffer(Graphics::HContext_t* context, Graphics::HIndexBuffer_t* buffer);
/// The pointer is at the range's offset (null range: the whole buffer); a range outside the buffer is refused.
void* LockTextureBuffer(Graphics::HContext_t* context, Graphics::HTextureBuffer_t* buffer, u32 lock_type,
                        const SBufferRange* range);
void UnlockTextureBuffer(Graphics::HContext_t* context, Graphics::HTextureBuffer_t* buffer, const SBufferRange* range);
constexpr u32 LOCKTYPE_WRITE_ONLY_NO_OVERWRITE = 5;
/// Writes elements first..first+count of a GPU-only texture buffer through a CPU copy kept for it; each
/// unlock updates that element range of the GPU buffer.
void* LockTextureBufferNoOverwrite(Graphics::HContext_t* context, Graphics::HTextureBuffer_t* buffer, u32 lock_type,
                                   u32 first, u32 count);
void UnlockTextureBufferNoOverwrite(Graphics::HContext_t* context, Graphics::HTextureBuffer_t* buffer, u32 first,
                                    u32 count);
void* LockTexture2D(Graphics::HContext_t* context, Graphics::HTexture_t* texture, u32 mip, u32 slice, u32 lock_type,
                    u32* row_pitch);
void UnlockTexture2D(Graphics::HContext_t* context, Graphics::HTexture_t* texture, u32 mip, u32 slice);
void* LockTextureCube(Graphics::HContext_t* context, Graphics::HTexture_t* texture, u32 mip, u32 face, u32 slice,
                      u32 lock_type, u32* row_pitch);
void UnlockTextureCube(Graphics::HContext_t* context, Graphics::HTexture_t* texture, u32 mip, u32 face, u32 slice);
/// GPU copies of `size` bytes from the source offset to the destination offset (first GPU copies).
void CopyVertexBufferRange(Graphics::HContext_t* context, Graphics::HVertexBuffer_t* dest,
                           Graphics::HVertexBuffer_t* src, u32 size, u32 source_offset, u32 destination_offset);
void CopyIndexBufferRange(Graphics::HContext_t* context, Graphics::HIndexBuffer_t* dest, Graphics::HIndexBuffer_t* src,
                          u32 size, u32 source_offset, u32 destination_offset);
void CopyTextureBufferRange(Graphics::HContext_t* context, Graphics::HTextureBuffer_t* dest,
                            Graphics::HTextureBuffer_t* src, u32 size, u32 source_offset, u32 destination_offset);
void CopyVertexBufferRegion(Graphics::HContext_t* context, Graphics::HVertexBuffer_t* dest,
                            Graphics::HVertexBuffer_t* src, u32 size, u32 source_offset, u32 destination_offset);
void CopyIndexBufferRegion(Graphics::HContext_t* context, Graphics::HIndexBuffer_t* dest, Graphics::HIndexBuffer_t* src,
                           u32 size, u32 source_offset, u32 destination_offset);
void CopyTexture(Graphics::HContext_t* context, Graphics::HTexture_t* dest, Graphics::HTexture_t* src);
void CopyTextureSubresource(Graphics::HContext_t* context, Graphics::HTexture_t* dest, u32 dest_subresource,
                            Graphics::HTexture_t* src, u32 src_subresource);
void CopyTextureBufferStructureCount(Graphics::HContext_t* context, Graphics::HTextureBuffer_t* destination, u32 offset,
                                     Graphics::HTextureBuffer_t* source);
/// Makes the staging copy when missing and fills it from the GPU (an immutable texture's only once).
void CopyTextureToSysMemCopy(Graphics::HContext_t* context, Graphics::HTexture_t* texture);
void ClearRenderTargetTexture(Graphics::HContext_t* context, Graphics::HTexture_t* texture, const f32 colour[4]);
u32 GetVertexBufferElementCount(const Graphics::HVertexBuffer_t* buffer);
u8 GetVertexBufferMemoryTag(const Graphics::HVertexBuffer_t* buffer);
u32 GetIndexBufferElementCount(const Graphics::HIndexBuffer_t* buffer);
u8 GetIndexBufferMemoryTag(const Graphics::HIndexBuffer_t* buffer);
u32 GetTextureBufferElementCount(const Graphics::HTextureBuffer_t* buffer);
u32 GetTextureBufferElementSize(const Graphics::HTextureBuffer_t* buffer);
u32 GetTextureBufferSize(const Graphics::HTextureBuffer_t* buffer);
u8 GetTextureBufferMemoryTag(const Graphics::HTextureBuffer_t* buffer);

// ---- Render targets, clears, resolves, screenshots -----------------------------------------------------------------

/// Clear flags: depth, stencil, and the four colour bits (only all four together clear colour).
constexpr u32 GD_CLEAR_DEPTH = 1;
constexpr u32 GD_CLEAR_STENCIL = 2;
constexpr u32 GD_CLEAR_RENDERBUFFER_ALL = 0x3C;
/// The depth target among a render setup's surfaces.
constexpr u32 RS_DEPTHSTENCIL = 8;

struct SResolveParams
{
    Graphics::HTexture_t* m_DestTexture = nullptr;
    /// Bits 0-3 the source surface (0-7 colour, 8 depth); bit 8 clear that colour target afterwards, bit 9
    /// the depth target.
    u32 m_Flags = 0;
    f32 m_ClearColor[4] = {};
    f32 m_ClearDepth = 1.0f;
    u8 m_ClearStencil = 0;
    /// 0: the destination's format.
    u32 m_Format = 0;
};

struct STextureDesc
{
    u32 m_Size;
    u32 m_SizeFlag;
    /// sRGB formats are given by their linear forms.
    u32 m_Format;
    u32 m_Type;
    u16 m_Width;
    u16 m_Height;
    u16 m_Depth;
    u8 m_MipLevels;
    /// Bits 0-6 the usage, bit 7 an sRGB format.
    u8 m_UsageAndSrgb;
    u8 m_MemoryTag;
};

struct SSurfaceDesc
{
    u16 m_Width;
    u16 m_Height;
    u32 m_Size;
    u32 m_SizeFlag;
    u32 m_Format;
    u16 m_Depth;
    u8 m_MemoryTag;
};

Graphics::HRenderSetup_t* GetCurrentRenderSetup(Graphics::HContext_t* context);
void SetViewport(Graphics::HContext_t* context, i32 x, i32 y, i32 width, i32 height, f32 min_depth, f32 max_depth);
/// Clears the current render setup's targets by the flags.
void Clear(Graphics::HContext_t* context, u32 flags, const f32* color, f32 depth, u8 stencil);
/// Resolves or copies a surface of the current render setup into the destination texture.
void ResolveSurface(Graphics::HContext_t* context, const SResolveParams& params);
/// Binds the built-in resolve programs for the multisample type, colour or depth.
void SetResolvePrograms(SGraphicsDevice* device, Graphics::HContext_t* context, u32 multisample_format, bool depth);
/// A texture record sharing the chosen surface's objects, named "<name>_alias"; null for an empty surface.
Graphics::HTexture_t* CreateSurfaceAlias(SGraphicsDevice* device, Graphics::HRenderSetup_t* render_setup,
                                         u32 which_surface);
void CopyTextureMips(Graphics::HContext_t* context, Graphics::HTexture_t* dst, u32 dst_mip_level,
                     Graphics::HTexture_t* src, u32 src_mip_level, u32 mip_count);
void GenerateMips(Graphics::HContext_t* context, Graphics::HTexture_t* texture);
bool IsFormatSRGB(u32 format);
bool IsTextureSRGB(const Graphics::HTexture_t* texture);
void GetTextureInfo(const Graphics::HTexture_t* texture, STextureDesc* desc);
u32 GetTextureType(const Graphics::HTexture_t* texture);
void GetSurfaceInfo(const Graphics::HTexture_t* surface, SSurfaceDesc* desc);
/// Writes a one-mip 2D R8G8B8A8 texture to a ".bmp", ".tga" or ".dds" file (atomically); false for other
/// textures or paths, or when the file could not be written.
bool SaveTextureToFile(SGraphicsDevice* device, Graphics::HContext_t* context, Graphics::HTexture_t* texture,
                       const char* path);

// ---- Views, aliases, resizes ------------------------------------------------------------------------------------------
// View operations take format 0 for the resource's, a negative first slice for 0 and a negative count for all.

NDx11::IRenderTargetView* CreateRenderTargetViewForResource(SGraphicsDevice* device, NDx11::IResource* resource,
                                                            u32 format, u32 mip, i32 first_slice, i32 slice_count);
NDx11::IDepthStencilView* CreateDepthStencilViewForResource(SGraphicsDevice* device, NDx11::IResource* resource,
                                                            u32 format, u32 mip, i32 first_slice, i32 slice_count);
NDx11::IUnorderedAccessView* CreateUnorderedAccessViewForResource(SGraphicsDevice* device, NDx11::IResource* resource,
                                                                  u32 format, u32 mip, i32 first_slice,
                                                                  i32 slice_count);
/// The same resource seen with another format (counted as a surface).
Graphics::HTexture_t* CreateTextureFormatAlias(SGraphicsDevice* device, const STextureFormatAliasParams& params);
/// The same resource described with another size, format and usage (counted as a texture).
Graphics::HTexture_t* CreateTextureAlias(SGraphicsDevice* device, Graphics::HTexture_t* src, u32 width, u32 height,
                                         u32 format, bool srgb, u32 multisample_type, i32 usage_type,
                                         bool no_shader_resource, u32 mip_limit, const char* name,
                                         bool unordered_access);
/// Rebuilds a 2D texture at a new size in place (the handle stays valid); false when refused or failed.
bool ResizeTexture(SGraphicsDevice* device, Graphics::HTexture_t* texture, u32 width, u32 height, u32 depth,
                   u32 mip_levels);
/// Re-derives a surface from its resized texture.
bool ResizeSurface(SGraphicsDevice* device, Graphics::HTexture_t* surface, Graphics::HTexture_t* texture, u32 mip);
NDx11::IRenderTargetView* GetSurfaceRTV(Graphics::HTexture_t* surface);
NDx11::IDepthStencilView* GetSurfaceDSV(Graphics::HTexture_t* surface);
u32 GetConstantBufferSize(const Graphics::HConstantBuffer_t* buffer);
u8 GetConstantBufferMemoryTag(const Graphics::HConstantBuffer_t* buffer);
u32 GetTextureBufferSizeUnchecked(const Graphics::HTextureBuffer_t* buffer);

// ---- Draw, dispatch, input assembly ---------------------------------------------------------------------------------
// Draws apply the pending state under the context lock, then make one native call; the Locked forms take
// no lock. Draws count towards the frame's draw calls, dispatches and the multi-draw do not.

void Draw(Graphics::HContext_t* context, u32 start_vertex, i32 vertex_count);
void DrawIndexed(Graphics::HContext_t* context, u32 start_index, i32 index_count, i32 base_vertex);
void DrawIndexedLocked(Graphics::HContext_t* context, u32 start_index, i32 index_count, i32 base_vertex);
void DrawInstanced(Graphics::HContext_t* context, u32 start_vertex, i32 vertex_count_per_instance, u32 start_instance,
                   i32 instance_count);
void DrawIndexedInstanced(Graphics::HContext_t* context, u32 start_index, i32 index_count_per_instance,
                          i32 instance_count);
void DrawIndexedInstancedLocked(Graphics::HContext_t* context, u32 start_index, i32 index_count_per_instance,
                                i32 instance_count);
/// Indirect draws read their arguments from the buffer at the byte offset.
void DrawIndexedInstancedIndirect(Graphics::HContext_t* context, Graphics::HTextureBuffer_t* draw_params, u32 offset);
void DrawIndexedInstancedIndirectLocked(Graphics::HContext_t* context, Graphics::HTextureBuffer_t* draw_params,
                                        u32 offset);
void DrawInstancedIndirect(Graphics::HContext_t* context, Graphics::HTextureBuffer_t* draw_params, u32 offset);
/// One indexed indirect draw per count, 20 bytes apart.
void MultiDrawIndexedInstancedIndirect(Graphics::HContext_t* context, u32 draw_count,
                                       Graphics::HTextureBuffer_t* draw_params, u32 offset);
void Dispatch(Graphics::HContext_t* context, u32 threadgroup_count_x, u32 threadgroup_count_y, u32 threadgroup_count_z);
void DispatchIndirect(Graphics::HContext_t* context, Graphics::HTextureBuffer_t* dispatch_params, u32 offset);
/// No effect.
void DispatchHint(Graphics::HContext_t* context, i32 a, i32 b);
/// Topology codes (1 point list ... 5 triangle strip); an unknown code is refused. Same code again costs nothing.
void SetPrimitiveType(Graphics::HContext_t* context, u32 topology);
/// Null unbinds; the same native buffer again costs nothing.
void SetIndexBuffer(Graphics::HContext_t* context, Graphics::HIndexBuffer_t* buffer);
void SetIndexBufferLocked(Graphics::HContext_t* context, Graphics::HIndexBuffer_t* buffer);
/// Binds without comparing and without the lock.
void SetIndexBufferRaw(Graphics::HContext_t* context, NDx11::IBuffer* buffer, u32 format);
void SetIndexBufferFromTextureBuffer(Graphics::HContext_t* context, Graphics::HTextureBuffer_t* buffer);
/// Binds the copy written most recently.
void SetVertexBuffer(Graphics::HContext_t* context, Graphics::HVertexBuffer_t* buffer, u32 stream, u32 offset,
                     u32 stride);
void SetVertexBufferLocked(Graphics::HContext_t* context, Graphics::HVertexBuffer_t* buffer, u32 stream, u32 offset,
                           u32 stride);
void ClearVertexBuffers(Graphics::HContext_t* context);
void SetStreamOutTarget(Graphics::HContext_t* context, Graphics::HTextureBuffer_t* buffer, u32 offset);
/// 0 for an unknown topology.
u32 PrimitiveCountToVertexCount(u32 topology, u32 primitives);
u32 VertexCountToPrimitiveCount(u32 topology, u32 vertices);

// ---- Shader resources, samplers, unordered access --------------------------------------------------------------------
// Slots: 128 shader resources, 16 samplers, 8 unordered-access views; past them the call is refused.

#define GRAPHICS_STAGE_BINDINGS(Stage)                                                                                 \
    void Set##Stage##ShaderResource(Graphics::HContext_t* context, u32 index, Graphics::HTexture_t* texture);       \
    void Set##Stage##TextureBuffer(Graphics::HContext_t* context, u32 index, Graphics::HTextureBuffer_t* buffer);   \
    void Set##Stage##SamplerState(Graphics::HContext_t* context, u32 index, Graphics::HSamplerState_t* state);      \
    void Clear##Stage##ShaderResources(Graphics::HContext_t* context, u32 first, u32 last);
GRAPHICS_STAGE_BINDINGS(Vertex)
GRAPHICS_STAGE_BINDINGS(Hull)
GRAPHICS_STAGE_BINDINGS(Domain)
GRAPHICS_STAGE_BINDINGS(Geometry)
GRAPHICS_STAGE_BINDINGS(Fragment)
GRAPHICS_STAGE_BINDINGS(Compute)
#undef GRAPHICS_STAGE_BINDINGS
void SetVertexTextureBufferLocked(Graphics::HContext_t* context, u32 index, Graphics::HTextureBuffer_t* buffer);
void SetFragmentShaderResourceLocked(Graphics::HContext_t* context, u32 index, Graphics::HTexture_t* texture);
void SetFragmentTextureBufferLocked(Graphics::HContext_t* context, u32 index, Graphics::HTextureBuffer_t* buffer);
void SetComputeTextureBufferLocked(Graphics::HContext_t* context, u32 index, Graphics::HTextureBuffer_t* buffer);
/// Fragment samplers are compared with the slot's cache; the Forced form binds without comparing.
void SetFragmentSamplerStateLocked(Graphics::HContext_t* context, u32 index, Graphics::HSamplerState_t* state);
void SetFragmentSamplerStateForced(Graphics::HContext_t* context, u32 index, Graphics::HSamplerState_t* state);
/// With a texture: the sampler (unless cached) and the resource; with null only the resource is unbound.
void SetFragmentTexture(Graphics::HContext_t* context, u32 sampler, Graphics::HTexture_t* texture,
                        Graphics::HSamplerState_t* state);
void SetFragmentTextureLocked(Graphics::HContext_t* context, u32 sampler, Graphics::HTexture_t* texture,
                              Graphics::HSamplerState_t* state);
/// Unbinds the resources and forgets the cached samplers of the slots.
void ClearFragmentTextures(Graphics::HContext_t* context, u32 first, u32 last);
void SetComputeUnorderedTexture(Graphics::HContext_t* context, u32 index, Graphics::HTexture_t* texture);
/// An initial count of -1 passes none.
void SetComputeUnorderedBuffer(Graphics::HContext_t* context, u32 index, Graphics::HTextureBuffer_t* buffer,
                               i32 initial_count);
void SetComputeUnorderedVertexBuffer(Graphics::HContext_t* context, u32 index, Graphics::HVertexBuffer_t* buffer);
void SetComputeUnorderedIndexBuffer(Graphics::HContext_t* context, u32 index, Graphics::HIndexBuffer_t* index_buffer);
void SetComputeVertexBufferResource(Graphics::HContext_t* context, u32 index, Graphics::HVertexBuffer_t* buffer);
void SetComputeIndexBufferResource(Graphics::HContext_t* context, u32 index, Graphics::HIndexBuffer_t* index_buffer);
void ClearComputeUnorderedAccessViews(Graphics::HContext_t* context, u32 first, u32 last);
void ClearComputeUnorderedBuffers(Graphics::HContext_t* context, u32 first, u32 last);

// ---- Render state (applied at the next draw) ----------------------------------------------------------------------

void SetBlendEnable(Graphics::HContext_t* context, u32 enable);
void SetAlphaToCoverageEnable(Graphics::HContext_t* context, u32 enable);
void SetBlendFunction(Graphics::HContext_t* context, u32 source, u32 source_alpha, u32 destination,
                      u32 destination_alpha);
void SetBlendOperation(Graphics::HContext_t* context, u32 colour_operation, u32 alpha_operation);
void SetColorWriteMask(Graphics::HContext_t* context, u32 masks);
void SetBlendColor(Graphics::HContext_t* context, u32 packed_colour);
void SetMultisample(Graphics::HContext_t* context, u32 enable, u32 sample_mask);
void SetFillMode(Graphics::HContext_t* context, u32 mode);
void SetCullMode(Graphics::HContext_t* context, u32 mode);
void SetAntialiasedLineEnable(Graphics::HContext_t* context, u32 enable);
void SetDepthClampEnable(Graphics::HContext_t* context, u32 enable);
void SetScissorEnable(Graphics::HContext_t* context, u32 enable);
void SetDepthBias(Graphics::HContext_t* context, f32 slope_scale, f32 bias);
void SetDepthBiasEnable(Graphics::HContext_t* context, u32 enable);
void SetDepthTest(Graphics::HContext_t* context, u32 enable);
void SetDepthWrite(Graphics::HContext_t* context, u32 enable);
void SetDepthFunction(Graphics::HContext_t* context, u32 comparison);
void SetStencilTest(Graphics::HContext_t* context, u32 enable);
void SetStencilFunction(Graphics::HContext_t* context, u32 comparison, u32 reference, u32 read_mask);
void SetStencilWriteMask(Graphics::HContext_t* context, u32 mask);
void SetStencilOperation(Graphics::HContext_t* context, u32 stencil_fail, u32 depth_fail, u32 pass);
void SetAlphaTestEnable(Graphics::HContext_t* context, u32 enable);
void SetAlphaTestFunction(Graphics::HContext_t* context, u32 comparison, i32 reference);
/// Puts the context's cache into its reset state.
void ResetContextState(Graphics::HContext_t* context);
/// Brings the native context up to date: dirty constants, alpha-test constants, then the three state objects.
void ApplyPendingState(Graphics::HContext_t* context);
/// Binds the context's alpha-test constant buffer to fragment constant slot 4 (no lock).
void BindAlphaTestConstants(Graphics::HContext_t* context);

// ---- Programs and shader constants
// -----------------------------------------------------------------------------------

/// Binding setters: null unbinds; the same handle again costs nothing. The Locked forms do not take the
/// context lock (the caller holds it); the Forced forms bind without comparing and without the lock.
void SetVertexProgram(Graphics::HContext_t* context, Graphics::HVertexProgram_t* program);
void SetVertexProgramLocked(Graphics::HContext_t* context, Graphics::HVertexProgram_t* program);
void SetVertexProgramForced(Graphics::HContext_t* context, Graphics::HVertexProgram_t* program);
void SetFragmentProgram(Graphics::HContext_t* context, Graphics::HFragmentProgram_t* program);
void SetFragmentProgramLocked(Graphics::HContext_t* context, Graphics::HFragmentProgram_t* program);
void SetFragmentProgramForced(Graphics::HContext_t* context, Graphics::HFragmentProgram_t* program);
void SetGeometryProgram(Graphics::HContext_t* context, Graphics::HGeometryProgram_t* program);
void SetGeometryProgramLocked(Graphics::HContext_t* context, Graphics::HGeometryProgram_t* program);
void SetGeometryProgramForced(Graphics::HContext_t* context, Graphics::HGeometryProgram_t* program);
void SetHullProgram(Graphics::HContext_t* context, Graphics::HHullProgram_t* program);
void SetDomainProgram(Graphics::HContext_t* context, Graphics::HDomainProgram_t* program);
void SetComputeProgram(Graphics::HContext_t* context, Graphics::HComputeProgram_t* program);
void SetVertexDeclaration(Graphics::HContext_t* context, Graphics::HVertexDeclaration_t* declaration);
void SetVertexDeclarationLocked(Graphics::HContext_t* context, Graphics::HVertexDeclaration_t* declaration);
void SetVertexDeclarationForced(Graphics::HContext_t* context, Graphics::HVertexDeclaration_t* declaration);

/// Caller-owned constant buffers; slots 0 to 3 of the four float-constant stages empty that slot's state.
void SetVertexProgramConstantBuffer(Graphics::HContext_t* context, u32 slot, Graphics::HConstantBuffer_t* buffer);
void SetVertexProgramConstantBufferLocked(Graphics::HContext_t* context, u32 slot, Graphics::HConstantBuffer_t* buffer);
void SetFragmentProgramConstantBuffer(Graphics::HContext_t* context, u32 slot, Graphics::HConstantBuffer_t* buffer);
void SetFragmentProgramConstantBufferLocked(Graphics::HContext_t* context, u32 slot,
                                            Graphics::HConstantBuffer_t* buffer);
void SetGeometryProgramConstantBuffer(Graphics::HContext_t* context, u32 slot, Graphics::HConstantBuffer_t* buffer);
void SetComputeProgramConstantBuffer(Graphics::HContext_t* context, u32 slot, Graphics::HConstantBuffer_t* buffer);
void SetHullProgramConstantBuffer(Graphics::HContext_t* context, u32 slot, Graphics::HConstantBuffer_t* buffer);
void SetDomainProgramConstantBuffer(Graphics::HContext_t* context, u32 slot, Graphics::HConstantBuffer_t* buffer);
/// Maps with discard; null when the map failed.
void* LockConstantBuffer(Graphics::HContext_t* context, Graphics::HConstantBuffer_t* buffer);
void* LockConstantBufferLocked(Graphics::HContext_t* context, Graphics::HConstantBuffer_t* buffer);
void UnlockConstantBuffer(Graphics::HContext_t* context, Graphics::HConstantBuffer_t* buffer);
void UnlockConstantBufferLocked(Graphics::HContext_t* context, Graphics::HConstantBuffer_t* buffer);
void UpdateConstantBuffer(Graphics::HContext_t* context, Graphics::HConstantBuffer_t* buffer, const void* data,
                          u32 size);

/// Float constants: size a slot (buffer 0 to 3, base register, count of four-float registers), then write.
void SetVertexProgramFloatConstantCount(Graphics::HContext_t* context, i32 buffer, u32 base, u32 count);
void SetFragmentProgramFloatConstantCount(Graphics::HContext_t* context, i32 buffer, u32 base, u32 count);
void SetComputeProgramFloatConstantCount(Graphics::HContext_t* context, i32 buffer, u32 base, u32 count);
void SetGeometryProgramFloatConstantCount(Graphics::HContext_t* context, i32 buffer, u32 base, u32 count);
void SetVertexProgramFloatConstants(Graphics::HContext_t* context, i32 buffer, u32 index, const f32* data, u32 count);
void SetFragmentProgramFloatConstants(Graphics::HContext_t* context, i32 buffer, u32 index, const f32* data, u32 count);
void SetComputeProgramFloatConstants(Graphics::HContext_t* context, i32 buffer, u32 index, const f32* data, u32 count);
void SetGeometryProgramFloatConstants(Graphics::HContext_t* context, i32 buffer, u32 index, const f32* data, u32 count);
