// The graphics device layer's public interface: handles, enumerations, fail codes, creation records and the
// free functions that make the device, its contexts, swap chain, buffers, programs and queries, and that
// set render state and shader constants on a context.
#pragma once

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
