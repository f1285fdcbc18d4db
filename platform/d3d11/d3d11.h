// The GPU interface the device layer is written against, shaped like Direct3D 11 and DXGI 1.1 and written
// by us: result codes, format numbers, enumerations, description records and refcounted object interfaces.
#pragma once

#include <cstddef>
#include <cstdint>

struct SVirtualWindow;

namespace NDx11
{
typedef int32_t HRESULT;

// ---- Result codes (the public numbers callers compare against) ---------------------------------------
constexpr HRESULT S_OK = 0;
constexpr HRESULT S_FALSE = 1;
constexpr HRESULT E_FAIL = HRESULT(0x80004005u);
constexpr HRESULT E_INVALIDARG = HRESULT(0x80070057u);
constexpr HRESULT E_OUTOFMEMORY = HRESULT(0x8007000Eu);
constexpr HRESULT E_NOINTERFACE = HRESULT(0x80004002u);
constexpr HRESULT DXGI_ERROR_INVALID_CALL = HRESULT(0x887A0001u);
constexpr HRESULT DXGI_ERROR_NOT_FOUND = HRESULT(0x887A0002u);
constexpr HRESULT DXGI_ERROR_MORE_DATA = HRESULT(0x887A0003u);
constexpr HRESULT DXGI_ERROR_UNSUPPORTED = HRESULT(0x887A0004u);
constexpr HRESULT DXGI_ERROR_DEVICE_REMOVED = HRESULT(0x887A0005u);
constexpr HRESULT DXGI_ERROR_DEVICE_HUNG = HRESULT(0x887A0006u);
constexpr HRESULT DXGI_ERROR_DEVICE_RESET = HRESULT(0x887A0007u);
constexpr HRESULT DXGI_ERROR_WAS_STILL_DRAWING = HRESULT(0x887A000Au);
constexpr HRESULT DXGI_ERROR_DRIVER_INTERNAL_ERROR = HRESULT(0x887A0020u);
constexpr HRESULT DXGI_ERROR_NOT_CURRENTLY_AVAILABLE = HRESULT(0x887A0022u);
constexpr HRESULT DXGI_STATUS_OCCLUDED = HRESULT(0x087A0001u);

inline bool Failed(HRESULT hr)
{
    return hr < 0;
}
inline bool Succeeded(HRESULT hr)
{
    return hr >= 0;
}

/// The symbolic name of a result ("E_INVALIDARG"), or "UNKNOWN" for a code this layer does not know.
const char* ResultName(HRESULT hr);
/// A one-sentence description of a result in UTF-8.
const char* ResultDescription(HRESULT hr);

// ---- Formats ---------------------------------------------------------------------------------------------
enum EFormat : uint32_t
{
    DXGI_FORMAT_UNKNOWN = 0,
    DXGI_FORMAT_R32G32B32A32_TYPELESS = 1,
    DXGI_FORMAT_R32G32B32A32_FLOAT = 2,
    DXGI_FORMAT_R32G32B32A32_UINT = 3,
    DXGI_FORMAT_R32G32B32A32_SINT = 4,
    DXGI_FORMAT_R32G32B32_TYPELESS = 5,
    DXGI_FORMAT_R32G32B32_FLOAT = 6,
    DXGI_FORMAT_R32G32B32_UINT = 7,
    DXGI_FORMAT_R32G32B32_SINT = 8,
    DXGI_FORMAT_R16G16B16A16_TYPELESS = 9,
    DXGI_FORMAT_R16G16B16A16_FLOAT = 10,
    DXGI_FORMAT_R16G16B16A16_UNORM = 11,
    DXGI_FORMAT_R16G16B16A16_UINT = 12,
    DXGI_FORMAT_R16G16B16A16_SNORM = 13,
    DXGI_FORMAT_R16G16B16A16_SINT = 14,
    DXGI_FORMAT_R32G32_TYPELESS = 15,
    DXGI_FORMAT_R32G32_FLOAT = 16,
    DXGI_FORMAT_R32G32_UINT = 17,
    DXGI_FORMAT_R32G32_SINT = 18,
    DXGI_FORMAT_R32G8X24_TYPELESS = 19,
    DXGI_FORMAT_D32_FLOAT_S8X24_UINT = 20,
    DXGI_FORMAT_R32_FLOAT_X8X24_TYPELESS = 21,
    DXGI_FORMAT_X32_TYPELESS_G8X24_UINT = 22,
    DXGI_FORMAT_R10G10B10A2_TYPELESS = 23,
    DXGI_FORMAT_R10G10B10A2_UNORM = 24,
    DXGI_FORMAT_R10G10B10A2_UINT = 25,
    DXGI_FORMAT_R11G11B10_FLOAT = 26,
    DXGI_FORMAT_R8G8B8A8_TYPELESS = 27,
    DXGI_FORMAT_R8G8B8A8_UNORM = 28,
    DXGI_FORMAT_R8G8B8A8_UNORM_SRGB = 29,
    DXGI_FORMAT_R8G8B8A8_UINT = 30,
    DXGI_FORMAT_R8G8B8A8_SNORM = 31,
    DXGI_FORMAT_R8G8B8A8_SINT = 32,
    DXGI_FORMAT_R16G16_TYPELESS = 33,
    DXGI_FORMAT_R16G16_FLOAT = 34,
    DXGI_FORMAT_R16G16_UNORM = 35,
    DXGI_FORMAT_R16G16_UINT = 36,
    DXGI_FORMAT_R16G16_SNORM = 37,
    DXGI_FORMAT_R16G16_SINT = 38,
    DXGI_FORMAT_R32_TYPELESS = 39,
    DXGI_FORMAT_D32_FLOAT = 40,
    DXGI_FORMAT_R32_FLOAT = 41,
    DXGI_FORMAT_R32_UINT = 42,
    DXGI_FORMAT_R32_SINT = 43,
    DXGI_FORMAT_R24G8_TYPELESS = 44,
    DXGI_FORMAT_D24_UNORM_S8_UINT = 45,
    DXGI_FORMAT_R24_UNORM_X8_TYPELESS = 46,
    DXGI_FORMAT_X24_TYPELESS_G8_UINT = 47,
    DXGI_FORMAT_R8G8_TYPELESS = 48,
    DXGI_FORMAT_R8G8_UNORM = 49,
    DXGI_FORMAT_R8G8_UINT = 50,
    DXGI_FORMAT_R8G8_SNORM = 51,
    DXGI_FORMAT_R8G8_SINT = 52,
    DXGI_FORMAT_R16_TYPELESS = 53,
    DXGI_FORMAT_R16_FLOAT = 54,
    DXGI_FORMAT_D16_UNORM = 55,
    DXGI_FORMAT_R16_UNORM = 56,
    DXGI_FORMAT_R16_UINT = 57,
    DXGI_FORMAT_R16_SNORM = 58,
    DXGI_FORMAT_R16_SINT = 59,
    DXGI_FORMAT_R8_TYPELESS = 60,
    DXGI_FORMAT_R8_UNORM = 61,
    DXGI_FORMAT_R8_UINT = 62,
    DXGI_FORMAT_R8_SNORM = 63,
    DXGI_FORMAT_R8_SINT = 64,
    DXGI_FORMAT_A8_UNORM = 65,
    DXGI_FORMAT_R1_UNORM = 66,
    DXGI_FORMAT_R9G9B9E5_SHAREDEXP = 67,
    DXGI_FORMAT_R8G8_B8G8_UNORM = 68,
    DXGI_FORMAT_G8R8_G8B8_UNORM = 69,
    DXGI_FORMAT_BC1_TYPELESS = 70,
    DXGI_FORMAT_BC1_UNORM = 71,
    DXGI_FORMAT_BC1_UNORM_SRGB = 72,
    DXGI_FORMAT_BC2_TYPELESS = 73,
    DXGI_FORMAT_BC2_UNORM = 74,
    DXGI_FORMAT_BC2_UNORM_SRGB = 75,
    DXGI_FORMAT_BC3_TYPELESS = 76,
    DXGI_FORMAT_BC3_UNORM = 77,
    DXGI_FORMAT_BC3_UNORM_SRGB = 78,
    DXGI_FORMAT_BC4_TYPELESS = 79,
    DXGI_FORMAT_BC4_UNORM = 80,
    DXGI_FORMAT_BC4_SNORM = 81,
    DXGI_FORMAT_BC5_TYPELESS = 82,
    DXGI_FORMAT_BC5_UNORM = 83,
    DXGI_FORMAT_BC5_SNORM = 84,
    DXGI_FORMAT_B5G6R5_UNORM = 85,
    DXGI_FORMAT_B5G5R5A1_UNORM = 86,
    DXGI_FORMAT_B8G8R8A8_UNORM = 87,
    DXGI_FORMAT_B8G8R8X8_UNORM = 88,
    DXGI_FORMAT_R10G10B10_XR_BIAS_A2_UNORM = 89,
    DXGI_FORMAT_B8G8R8A8_TYPELESS = 90,
    DXGI_FORMAT_B8G8R8A8_UNORM_SRGB = 91,
    DXGI_FORMAT_B8G8R8X8_TYPELESS = 92,
    DXGI_FORMAT_B8G8R8X8_UNORM_SRGB = 93,
    DXGI_FORMAT_BC6H_TYPELESS = 94,
    DXGI_FORMAT_BC6H_UF16 = 95,
    DXGI_FORMAT_BC6H_SF16 = 96,
    DXGI_FORMAT_BC7_TYPELESS = 97,
    DXGI_FORMAT_BC7_UNORM = 98,
    DXGI_FORMAT_BC7_UNORM_SRGB = 99,
    DXGI_FORMAT_B4G4R4A4_UNORM = 115,
    DXGI_FORMAT_COUNT = 116,
};

/// What the layer knows of a format: bits per element (per 4x4 block for block formats), the typeless
/// format of its cast family (itself for a format without family), and its kind.
struct SFormatInfo
{
    uint16_t m_Bits;
    uint16_t m_Family;
    uint8_t m_Typeless : 1;
    uint8_t m_Depth : 1;
    uint8_t m_Block : 1;
    uint8_t m_Srgb : 1;
    uint8_t m_Known : 1;
};
/// The format's description; unknown numbers answer a record with m_Known 0.
SFormatInfo FormatInfo(uint32_t format);
/// Bytes of one element of a non-block format (0 for unknown and block formats).
uint32_t FormatElementBytes(uint32_t format);
/// Bytes of one subresource of `width` x `height` texels (rows of blocks for block formats).
uint64_t FormatSurfaceBytes(uint32_t format, uint32_t width, uint32_t height, uint32_t* row_pitch);

// ---- Direct3D 11 enumerations ----------------------------------------------------------------------------
constexpr uint32_t D3D11_USAGE_DEFAULT = 0;
constexpr uint32_t D3D11_USAGE_IMMUTABLE = 1;
constexpr uint32_t D3D11_USAGE_DYNAMIC = 2;
constexpr uint32_t D3D11_USAGE_STAGING = 3;

constexpr uint32_t D3D11_BIND_VERTEX_BUFFER = 0x1;
constexpr uint32_t D3D11_BIND_INDEX_BUFFER = 0x2;
constexpr uint32_t D3D11_BIND_CONSTANT_BUFFER = 0x4;
constexpr uint32_t D3D11_BIND_SHADER_RESOURCE = 0x8;
constexpr uint32_t D3D11_BIND_STREAM_OUTPUT = 0x10;
constexpr uint32_t D3D11_BIND_RENDER_TARGET = 0x20;
constexpr uint32_t D3D11_BIND_DEPTH_STENCIL = 0x40;
constexpr uint32_t D3D11_BIND_UNORDERED_ACCESS = 0x80;

constexpr uint32_t D3D11_CPU_ACCESS_WRITE = 0x10000;
constexpr uint32_t D3D11_CPU_ACCESS_READ = 0x20000;

constexpr uint32_t D3D11_RESOURCE_MISC_GENERATE_MIPS = 0x1;
constexpr uint32_t D3D11_RESOURCE_MISC_TEXTURECUBE = 0x4;
constexpr uint32_t D3D11_RESOURCE_MISC_DRAWINDIRECT_ARGS = 0x10;
constexpr uint32_t D3D11_RESOURCE_MISC_BUFFER_ALLOW_RAW_VIEWS = 0x20;
constexpr uint32_t D3D11_RESOURCE_MISC_BUFFER_STRUCTURED = 0x40;

constexpr uint32_t D3D11_MAP_READ = 1;
constexpr uint32_t D3D11_MAP_WRITE = 2;
constexpr uint32_t D3D11_MAP_READ_WRITE = 3;
constexpr uint32_t D3D11_MAP_WRITE_DISCARD = 4;
constexpr uint32_t D3D11_MAP_WRITE_NO_OVERWRITE = 5;
constexpr uint32_t D3D11_MAP_FLAG_DO_NOT_WAIT = 0x100000;

constexpr uint32_t D3D11_BUFFER_UAV_FLAG_RAW = 0x1;
constexpr uint32_t D3D11_BUFFER_UAV_FLAG_APPEND = 0x2;
constexpr uint32_t D3D11_BUFFER_UAV_FLAG_COUNTER = 0x4;
constexpr uint32_t D3D11_BUFFEREX_SRV_FLAG_RAW = 0x1;

constexpr uint32_t D3D11_ASYNC_GETDATA_DONOTFLUSH = 0x1;

constexpr uint32_t D3D11_CREATE_DEVICE_SINGLETHREADED = 0x1;
constexpr uint32_t D3D11_CREATE_DEVICE_DEBUG = 0x2;
constexpr uint32_t D3D11_SDK_VERSION = 7;

constexpr uint32_t D3D_DRIVER_TYPE_UNKNOWN = 0;
constexpr uint32_t D3D_DRIVER_TYPE_HARDWARE = 1;

constexpr uint32_t D3D_FEATURE_LEVEL_9_1 = 0x9100;
constexpr uint32_t D3D_FEATURE_LEVEL_9_3 = 0x9300;
constexpr uint32_t D3D_FEATURE_LEVEL_10_0 = 0xA000;
constexpr uint32_t D3D_FEATURE_LEVEL_10_1 = 0xA100;
constexpr uint32_t D3D_FEATURE_LEVEL_11_0 = 0xB000;

constexpr uint32_t D3D11_FEATURE_THREADING = 0;

constexpr uint32_t D3D11_FORMAT_SUPPORT_BUFFER = 0x1;
constexpr uint32_t D3D11_FORMAT_SUPPORT_IA_VERTEX_BUFFER = 0x2;
constexpr uint32_t D3D11_FORMAT_SUPPORT_IA_INDEX_BUFFER = 0x4;
constexpr uint32_t D3D11_FORMAT_SUPPORT_TEXTURE1D = 0x10;
constexpr uint32_t D3D11_FORMAT_SUPPORT_TEXTURE2D = 0x20;
constexpr uint32_t D3D11_FORMAT_SUPPORT_TEXTURE3D = 0x40;
constexpr uint32_t D3D11_FORMAT_SUPPORT_TEXTURECUBE = 0x80;
constexpr uint32_t D3D11_FORMAT_SUPPORT_SHADER_LOAD = 0x100;
constexpr uint32_t D3D11_FORMAT_SUPPORT_SHADER_SAMPLE = 0x200;
constexpr uint32_t D3D11_FORMAT_SUPPORT_MIP = 0x1000;
constexpr uint32_t D3D11_FORMAT_SUPPORT_RENDER_TARGET = 0x4000;
constexpr uint32_t D3D11_FORMAT_SUPPORT_BLENDABLE = 0x8000;
constexpr uint32_t D3D11_FORMAT_SUPPORT_DEPTH_STENCIL = 0x10000;
constexpr uint32_t D3D11_FORMAT_SUPPORT_CPU_LOCKABLE = 0x20000;
constexpr uint32_t D3D11_FORMAT_SUPPORT_MULTISAMPLE_RESOLVE = 0x40000;
constexpr uint32_t D3D11_FORMAT_SUPPORT_DISPLAY = 0x80000;
constexpr uint32_t D3D11_FORMAT_SUPPORT_CAST_WITHIN_BIT_LAYOUT = 0x100000;
constexpr uint32_t D3D11_FORMAT_SUPPORT_MULTISAMPLE_RENDERTARGET = 0x200000;
constexpr uint32_t D3D11_FORMAT_SUPPORT_MULTISAMPLE_LOAD = 0x400000;
constexpr uint32_t D3D11_FORMAT_SUPPORT_TYPED_UNORDERED_ACCESS_VIEW = 0x2000000;

constexpr uint32_t D3D11_MESSAGE_SEVERITY_CORRUPTION = 0;
constexpr uint32_t D3D11_MESSAGE_SEVERITY_ERROR = 1;
constexpr uint32_t D3D11_MESSAGE_SEVERITY_WARNING = 2;
constexpr uint32_t D3D11_MESSAGE_SEVERITY_INFO = 3;

constexpr uint32_t D3D11_RLDO_DETAIL = 0x2;

// Slot limits of feature level 11_0.
constexpr uint32_t D3D11_COMMONSHADER_CONSTANT_BUFFER_API_SLOT_COUNT = 14;
constexpr uint32_t D3D11_COMMONSHADER_INPUT_RESOURCE_SLOT_COUNT = 128;
constexpr uint32_t D3D11_COMMONSHADER_SAMPLER_SLOT_COUNT = 16;
constexpr uint32_t D3D11_SIMULTANEOUS_RENDER_TARGET_COUNT = 8;
constexpr uint32_t D3D11_PS_CS_UAV_REGISTER_COUNT = 8;
constexpr uint32_t D3D11_IA_VERTEX_INPUT_RESOURCE_SLOT_COUNT = 32;
constexpr uint32_t D3D11_REQ_CONSTANT_BUFFER_ELEMENT_COUNT = 4096;
constexpr uint32_t D3D11_VIEWPORT_AND_SCISSORRECT_OBJECT_COUNT_PER_PIPELINE = 16;

enum EResourceDimension : uint32_t
{
    D3D11_RESOURCE_DIMENSION_UNKNOWN = 0,
    D3D11_RESOURCE_DIMENSION_BUFFER = 1,
    D3D11_RESOURCE_DIMENSION_TEXTURE1D = 2,
    D3D11_RESOURCE_DIMENSION_TEXTURE2D = 3,
    D3D11_RESOURCE_DIMENSION_TEXTURE3D = 4,
};

/// View dimensions, shared numbering of shader-resource, unordered-access, render-target and
/// depth-stencil views where Direct3D shares it.
constexpr uint32_t D3D11_VIEW_DIMENSION_UNKNOWN = 0;
constexpr uint32_t D3D11_SRV_DIMENSION_BUFFER = 1;
constexpr uint32_t D3D11_SRV_DIMENSION_TEXTURE1D = 2;
constexpr uint32_t D3D11_SRV_DIMENSION_TEXTURE1DARRAY = 3;
constexpr uint32_t D3D11_SRV_DIMENSION_TEXTURE2D = 4;
constexpr uint32_t D3D11_SRV_DIMENSION_TEXTURE2DARRAY = 5;
constexpr uint32_t D3D11_SRV_DIMENSION_TEXTURE2DMS = 6;
constexpr uint32_t D3D11_SRV_DIMENSION_TEXTURE2DMSARRAY = 7;
constexpr uint32_t D3D11_SRV_DIMENSION_TEXTURE3D = 8;
constexpr uint32_t D3D11_SRV_DIMENSION_TEXTURECUBE = 9;
constexpr uint32_t D3D11_SRV_DIMENSION_TEXTURECUBEARRAY = 10;
constexpr uint32_t D3D11_SRV_DIMENSION_BUFFEREX = 11;
constexpr uint32_t D3D11_UAV_DIMENSION_BUFFER = 1;
constexpr uint32_t D3D11_UAV_DIMENSION_TEXTURE1D = 2;
constexpr uint32_t D3D11_UAV_DIMENSION_TEXTURE1DARRAY = 3;
constexpr uint32_t D3D11_UAV_DIMENSION_TEXTURE3D = 8;
constexpr uint32_t D3D11_RTV_DIMENSION_TEXTURE1D = 2;
constexpr uint32_t D3D11_RTV_DIMENSION_TEXTURE1DARRAY = 3;
constexpr uint32_t D3D11_RTV_DIMENSION_TEXTURE3D = 8;
constexpr uint32_t D3D11_UAV_DIMENSION_TEXTURE2D = 4;
constexpr uint32_t D3D11_UAV_DIMENSION_TEXTURE2DARRAY = 5;
constexpr uint32_t D3D11_RTV_DIMENSION_BUFFER = 1;
constexpr uint32_t D3D11_RTV_DIMENSION_TEXTURE2D = 4;
constexpr uint32_t D3D11_RTV_DIMENSION_TEXTURE2DARRAY = 5;
constexpr uint32_t D3D11_RTV_DIMENSION_TEXTURE2DMS = 6;
constexpr uint32_t D3D11_DSV_DIMENSION_TEXTURE2D = 3;
constexpr uint32_t D3D11_DSV_DIMENSION_TEXTURE2DARRAY = 4;
constexpr uint32_t D3D11_DSV_DIMENSION_TEXTURE2DMS = 5;

enum EQueryType : uint32_t
{
    D3D11_QUERY_EVENT = 0,
    D3D11_QUERY_OCCLUSION = 1,
    D3D11_QUERY_TIMESTAMP = 2,
    D3D11_QUERY_TIMESTAMP_DISJOINT = 3,
};

enum EBlend : uint32_t
{
    D3D11_BLEND_ZERO = 1,
    D3D11_BLEND_ONE = 2,
    D3D11_BLEND_SRC_COLOR = 3,
    D3D11_BLEND_INV_SRC_COLOR = 4,
    D3D11_BLEND_SRC_ALPHA = 5,
    D3D11_BLEND_INV_SRC_ALPHA = 6,
    D3D11_BLEND_DEST_ALPHA = 7,
    D3D11_BLEND_INV_DEST_ALPHA = 8,
    D3D11_BLEND_DEST_COLOR = 9,
    D3D11_BLEND_INV_DEST_COLOR = 10,
    D3D11_BLEND_SRC_ALPHA_SAT = 11,
    D3D11_BLEND_BLEND_FACTOR = 14,
    D3D11_BLEND_INV_BLEND_FACTOR = 15,
    D3D11_BLEND_SRC1_COLOR = 16,
    D3D11_BLEND_INV_SRC1_COLOR = 17,
    D3D11_BLEND_SRC1_ALPHA = 18,
    D3D11_BLEND_INV_SRC1_ALPHA = 19,

    D3D11_BLEND_OP_ADD = 1,
    D3D11_BLEND_OP_SUBTRACT = 2,
    D3D11_BLEND_OP_REV_SUBTRACT = 3,
    D3D11_BLEND_OP_MIN = 4,
    D3D11_BLEND_OP_MAX = 5,
};

enum EComparison : uint32_t
{
    D3D11_COMPARISON_NEVER = 1,
    D3D11_COMPARISON_LESS = 2,
    D3D11_COMPARISON_EQUAL = 3,
    D3D11_COMPARISON_LESS_EQUAL = 4,
    D3D11_COMPARISON_GREATER = 5,
    D3D11_COMPARISON_NOT_EQUAL = 6,
    D3D11_COMPARISON_GREATER_EQUAL = 7,
    D3D11_COMPARISON_ALWAYS = 8,

    D3D11_STENCIL_OP_KEEP = 1,
    D3D11_STENCIL_OP_DECR = 8,

    D3D11_DEPTH_WRITE_MASK_ZERO = 0,
    D3D11_DEPTH_WRITE_MASK_ALL = 1,

    D3D11_FILL_WIREFRAME = 2,
    D3D11_FILL_SOLID = 3,
    D3D11_CULL_NONE = 1,
    D3D11_CULL_FRONT = 2,
    D3D11_CULL_BACK = 3,

    D3D11_INPUT_PER_VERTEX_DATA = 0,
    D3D11_INPUT_PER_INSTANCE_DATA = 1,
};

enum EDeviceContextType : uint32_t
{
    D3D11_DEVICE_CONTEXT_IMMEDIATE = 0,
    D3D11_DEVICE_CONTEXT_DEFERRED = 1,
};

/// Program stages in the order the layer keeps per-stage tables.
enum EShaderStage : uint32_t
{
    SHADER_STAGE_VERTEX = 0,
    SHADER_STAGE_PIXEL = 1,
    SHADER_STAGE_GEOMETRY = 2,
    SHADER_STAGE_HULL = 3,
    SHADER_STAGE_DOMAIN = 4,
    SHADER_STAGE_COMPUTE = 5,
    SHADER_STAGE_COUNT = 6,
};

// ---- DXGI enumerations -------------------------------------------------------------------------------------
constexpr uint32_t DXGI_USAGE_SHADER_INPUT = 0x10;
constexpr uint32_t DXGI_USAGE_RENDER_TARGET_OUTPUT = 0x20;
constexpr uint32_t DXGI_USAGE_BACK_BUFFER = 0x40;
constexpr uint32_t DXGI_SWAP_EFFECT_DISCARD = 0;
constexpr uint32_t DXGI_SWAP_CHAIN_FLAG_ALLOW_MODE_SWITCH = 2;
constexpr uint32_t DXGI_MWA_NO_WINDOW_CHANGES = 1;
constexpr uint32_t DXGI_MWA_NO_ALT_ENTER = 2;
constexpr uint32_t DXGI_MODE_SCANLINE_ORDER_UNSPECIFIED = 0;
constexpr uint32_t DXGI_MODE_SCALING_UNSPECIFIED = 0;
constexpr uint32_t DXGI_ENUM_MODES_INTERLACED = 1;
constexpr uint32_t DXGI_MODE_ROTATION_IDENTITY = 1;

// ---- Description records -------------------------------------------------------------------------------------
struct SBufferDesc
{
    uint32_t m_ByteWidth = 0;
    uint32_t m_Usage = D3D11_USAGE_DEFAULT;
    uint32_t m_BindFlags = 0;
    uint32_t m_CPUAccessFlags = 0;
    uint32_t m_MiscFlags = 0;
    uint32_t m_StructureByteStride = 0;
};

struct STexture2DDesc
{
    uint32_t m_Width = 0;
    uint32_t m_Height = 0;
    uint32_t m_MipLevels = 1;
    uint32_t m_ArraySize = 1;
    uint32_t m_Format = DXGI_FORMAT_UNKNOWN;
    uint32_t m_SampleCount = 1;
    uint32_t m_SampleQuality = 0;
    uint32_t m_Usage = D3D11_USAGE_DEFAULT;
    uint32_t m_BindFlags = 0;
    uint32_t m_CPUAccessFlags = 0;
    uint32_t m_MiscFlags = 0;
};

struct STexture1DDesc
{
    uint32_t m_Width = 0;
    uint32_t m_MipLevels = 1;
    uint32_t m_ArraySize = 1;
    uint32_t m_Format = DXGI_FORMAT_UNKNOWN;
    uint32_t m_Usage = D3D11_USAGE_DEFAULT;
    uint32_t m_BindFlags = 0;
    uint32_t m_CPUAccessFlags = 0;
    uint32_t m_MiscFlags = 0;
};

struct STexture3DDesc
{
    uint32_t m_Width = 0;
    uint32_t m_Height = 0;
    uint32_t m_Depth = 0;
    uint32_t m_MipLevels = 1;
    uint32_t m_Format = DXGI_FORMAT_UNKNOWN;
    uint32_t m_Usage = D3D11_USAGE_DEFAULT;
    uint32_t m_BindFlags = 0;
    uint32_t m_CPUAccessFlags = 0;
    uint32_t m_MiscFlags = 0;
};

struct SSubresourceData
{
    const void* m_SysMem = nullptr;
    uint32_t m_SysMemPitch = 0;
    uint32_t m_SysMemSlicePitch = 0;
};

/// Shader-resource view: for buffers m_First and m_Count are the element range, for textures the most
/// detailed mip and the mip count; m_Flags carries D3D11_BUFFEREX_SRV_FLAG_RAW for BUFFEREX views.
struct SShaderResourceViewDesc
{
    uint32_t m_Format = DXGI_FORMAT_UNKNOWN;
    uint32_t m_ViewDimension = D3D11_VIEW_DIMENSION_UNKNOWN;
    uint32_t m_First = 0;
    uint32_t m_Count = 0;
    uint32_t m_FirstSlice = 0;
    uint32_t m_SliceCount = 0;
    uint32_t m_Flags = 0;
};

/// Unordered-access view: buffer element range and D3D11_BUFFER_UAV_FLAG_*, or the mip and slices.
struct SUnorderedAccessViewDesc
{
    uint32_t m_Format = DXGI_FORMAT_UNKNOWN;
    uint32_t m_ViewDimension = D3D11_VIEW_DIMENSION_UNKNOWN;
    uint32_t m_FirstElement = 0;
    uint32_t m_NumElements = 0;
    uint32_t m_Flags = 0;
    uint32_t m_MipSlice = 0;
    uint32_t m_FirstSlice = 0;
    uint32_t m_SliceCount = 0;
};

struct SRenderTargetViewDesc
{
    uint32_t m_Format = DXGI_FORMAT_UNKNOWN;
    uint32_t m_ViewDimension = D3D11_VIEW_DIMENSION_UNKNOWN;
    uint32_t m_MipSlice = 0;
    uint32_t m_FirstSlice = 0;
    uint32_t m_SliceCount = 0;
};

struct SDepthStencilViewDesc
{
    uint32_t m_Format = DXGI_FORMAT_UNKNOWN;
    uint32_t m_ViewDimension = D3D11_VIEW_DIMENSION_UNKNOWN;
    uint32_t m_Flags = 0;
    uint32_t m_MipSlice = 0;
    uint32_t m_FirstSlice = 0;
    uint32_t m_SliceCount = 0;
};

struct SRenderTargetBlendDesc
{
    uint32_t m_BlendEnable = 0;
    uint32_t m_SrcBlend = D3D11_BLEND_ONE;
    uint32_t m_DestBlend = D3D11_BLEND_ZERO;
    uint32_t m_BlendOp = D3D11_BLEND_OP_ADD;
    uint32_t m_SrcBlendAlpha = D3D11_BLEND_ONE;
    uint32_t m_DestBlendAlpha = D3D11_BLEND_ZERO;
    uint32_t m_BlendOpAlpha = D3D11_BLEND_OP_ADD;
    uint8_t m_RenderTargetWriteMask = 0xF;
};

struct SBlendDesc
{
    uint32_t m_AlphaToCoverageEnable = 0;
    uint32_t m_IndependentBlendEnable = 0;
    SRenderTargetBlendDesc m_RenderTarget[8];
};

struct SDepthStencilOpDesc
{
    uint32_t m_StencilFailOp = D3D11_STENCIL_OP_KEEP;
    uint32_t m_StencilDepthFailOp = D3D11_STENCIL_OP_KEEP;
    uint32_t m_StencilPassOp = D3D11_STENCIL_OP_KEEP;
    uint32_t m_StencilFunc = D3D11_COMPARISON_ALWAYS;
};

struct SDepthStencilDesc
{
    uint32_t m_DepthEnable = 1;
    uint32_t m_DepthWriteMask = D3D11_DEPTH_WRITE_MASK_ALL;
    uint32_t m_DepthFunc = D3D11_COMPARISON_LESS;
    uint32_t m_StencilEnable = 0;
    uint8_t m_StencilReadMask = 0xFF;
    uint8_t m_StencilWriteMask = 0xFF;
    SDepthStencilOpDesc m_FrontFace;
    SDepthStencilOpDesc m_BackFace;
};

struct SRasterizerDesc
{
    uint32_t m_FillMode = D3D11_FILL_SOLID;
    uint32_t m_CullMode = D3D11_CULL_BACK;
    uint32_t m_FrontCounterClockwise = 0;
    int32_t m_DepthBias = 0;
    float m_DepthBiasClamp = 0.0f;
    float m_SlopeScaledDepthBias = 0.0f;
    uint32_t m_DepthClipEnable = 1;
    uint32_t m_ScissorEnable = 0;
    uint32_t m_MultisampleEnable = 0;
    uint32_t m_AntialiasedLineEnable = 0;
};

struct SSamplerDesc
{
    uint32_t m_Filter = 0;
    uint32_t m_AddressU = 1;
    uint32_t m_AddressV = 1;
    uint32_t m_AddressW = 1;
    float m_MipLODBias = 0.0f;
    uint32_t m_MaxAnisotropy = 1;
    uint32_t m_ComparisonFunc = D3D11_COMPARISON_NEVER;
    float m_BorderColor[4] = {0, 0, 0, 0};
    float m_MinLOD = 0.0f;
    float m_MaxLOD = 3.402823466e+38f;
};

struct SQueryDesc
{
    uint32_t m_Query = D3D11_QUERY_EVENT;
    uint32_t m_MiscFlags = 0;
};

struct SQueryDataTimestampDisjoint
{
    uint64_t m_Frequency;
    uint32_t m_Disjoint;
};

/// One element of an input layout. The semantic name is compared with the program's input signature
/// without regard to case.
struct SInputElementDesc
{
    const char* m_SemanticName;
    uint32_t m_SemanticIndex;
    uint32_t m_Format;
    uint32_t m_InputSlot;
    uint32_t m_AlignedByteOffset;
    uint32_t m_InputSlotClass;
    uint32_t m_InstanceDataStepRate;
};

struct SMappedSubresource
{
    void* m_Data = nullptr;
    uint32_t m_RowPitch = 0;
    uint32_t m_DepthPitch = 0;
};

struct SBox
{
    uint32_t m_Left, m_Top, m_Front, m_Right, m_Bottom, m_Back;
};

struct SViewport
{
    float m_TopLeftX, m_TopLeftY, m_Width, m_Height, m_MinDepth, m_MaxDepth;
};

struct SFeatureDataThreading
{
    uint32_t m_DriverConcurrentCreates;
    uint32_t m_DriverCommandLists;
};

/// A message filter of the information queue: the severities and message ids it denies.
struct SInfoQueueFilter
{
    const uint32_t* m_DenySeverities = nullptr;
    uint32_t m_DenySeverityCount = 0;
    const uint32_t* m_DenyIds = nullptr;
    uint32_t m_DenyIdCount = 0;
};

struct SRational
{
    uint32_t m_Numerator = 0;
    uint32_t m_Denominator = 0;
};

struct SRect
{
    int32_t m_Left = 0;
    int32_t m_Top = 0;
    int32_t m_Right = 0;
    int32_t m_Bottom = 0;
};

/// One display mode. Field order and widths are those of seven 32-bit words.
struct SModeDesc
{
    uint32_t m_Width = 0;
    uint32_t m_Height = 0;
    SRational m_RefreshRate;
    uint32_t m_Format = DXGI_FORMAT_UNKNOWN;
    uint32_t m_ScanlineOrdering = DXGI_MODE_SCANLINE_ORDER_UNSPECIFIED;
    uint32_t m_Scaling = DXGI_MODE_SCALING_UNSPECIFIED;
};

struct SSampleDesc
{
    uint32_t m_Count = 1;
    uint32_t m_Quality = 0;
};

/// An adapter's description; the name is UTF-8.
struct SAdapterDesc1
{
    char m_Description[384] = {};
    uint32_t m_VendorId = 0;
    uint32_t m_DeviceId = 0;
    uint32_t m_SubSysId = 0;
    uint32_t m_Revision = 0;
    uint64_t m_DedicatedVideoMemory = 0;
    uint64_t m_DedicatedSystemMemory = 0;
    uint64_t m_SharedSystemMemory = 0;
    uint32_t m_Flags = 0;
};

/// An output's description; the device name is UTF-8.
struct SOutputDesc
{
    char m_DeviceName[96] = {};
    SRect m_DesktopCoordinates;
    uint32_t m_AttachedToDesktop = 1;
    uint32_t m_Rotation = DXGI_MODE_ROTATION_IDENTITY;
    void* m_Monitor = nullptr;
};

struct SSwapChainDesc
{
    SModeDesc m_BufferDesc;
    SSampleDesc m_SampleDesc;
    uint32_t m_BufferUsage = 0;
    uint32_t m_BufferCount = 1;
    SVirtualWindow* m_OutputWindow = nullptr;
    uint32_t m_Windowed = 1;
    uint32_t m_SwapEffect = DXGI_SWAP_EFFECT_DISCARD;
    uint32_t m_Flags = 0;
};

// ---- Objects ------------------------------------------------------------------------------------------------
class IDevice;

/// Every object is reference counted: it starts with one reference for its creator and is destroyed
/// when the last one is released.
class IObject
{
public:
    virtual uint32_t AddRef() = 0;
    /// Drops one reference; returns the references left.
    virtual uint32_t Release() = 0;
    /// Gives the object a debug name of `size` bytes (not terminated).
    virtual HRESULT SetDebugName(uint32_t size, const void* name) = 0;
    /// With null `name` writes the name's size; else copies at most *size bytes and writes the count.
    virtual HRESULT GetDebugName(uint32_t* size, void* name) = 0;

protected:
    virtual ~IObject() = default;
};

class IResource : public IObject
{
public:
    virtual EResourceDimension GetDimension() = 0;
};

class IBuffer : public IResource
{
public:
    virtual void GetDesc(SBufferDesc* desc) = 0;
};

class ITexture2D : public IResource
{
public:
    virtual void GetDesc(STexture2DDesc* desc) = 0;
};

class ITexture1D : public IResource
{
public:
    virtual void GetDesc(STexture1DDesc* desc) = 0;
};

class ITexture3D : public IResource
{
public:
    virtual void GetDesc(STexture3DDesc* desc) = 0;
};

class IView : public IObject
{
public:
    /// The viewed resource, with a reference the caller releases.
    virtual void GetResource(IResource** resource) = 0;
};

class IShaderResourceView : public IView
{
public:
    virtual void GetDesc(SShaderResourceViewDesc* desc) = 0;
};

class IUnorderedAccessView : public IView
{
public:
    virtual void GetDesc(SUnorderedAccessViewDesc* desc) = 0;
};

class IRenderTargetView : public IView
{
public:
    virtual void GetDesc(SRenderTargetViewDesc* desc) = 0;
};

class IDepthStencilView : public IView
{
public:
    virtual void GetDesc(SDepthStencilViewDesc* desc) = 0;
};

/// A program of one stage.
class IShader : public IObject
{
public:
    virtual EShaderStage GetStage() = 0;
};

class IInputLayout : public IObject
{
};

class IBlendState : public IObject
{
public:
    virtual void GetDesc(SBlendDesc* desc) = 0;
};

class IDepthStencilState : public IObject
{
public:
    virtual void GetDesc(SDepthStencilDesc* desc) = 0;
};

class IRasterizerState : public IObject
{
public:
    virtual void GetDesc(SRasterizerDesc* desc) = 0;
};

class ISamplerState : public IObject
{
public:
    virtual void GetDesc(SSamplerDesc* desc) = 0;
};

class IQuery : public IObject
{
public:
    virtual void GetDesc(SQueryDesc* desc) = 0;
};

class ICommandList : public IObject
{
};

/// The debug layer's message store.
class IInfoQueue : public IObject
{
public:
    virtual HRESULT PushStorageFilter(const SInfoQueueFilter* filter) = 0;
    virtual HRESULT PushRetrievalFilter(const SInfoQueueFilter* filter) = 0;
    virtual void PopRetrievalFilter() = 0;
};

/// The device's presentation side.
class IDxgiDevice : public IObject
{
public:
    virtual HRESULT SetMaximumFrameLatency(uint32_t frames) = 0;
    virtual HRESULT GetMaximumFrameLatency(uint32_t* frames) = 0;
};

/// The debug layer's live-object report.
class IDebugLayer : public IObject
{
public:
    virtual HRESULT ReportLiveDeviceObjects(uint32_t flags) = 0;
};

/// A draw context, immediate or deferred. Calls that Direct3D leaves without a result drop an invalid
/// request (and tell the device's message store) instead of failing.
class IContext : public IObject
{
public:
    virtual EDeviceContextType GetType() = 0;

    virtual void VSSetShader(IShader* shader) = 0;
    virtual void PSSetShader(IShader* shader) = 0;
    virtual void GSSetShader(IShader* shader) = 0;
    virtual void HSSetShader(IShader* shader) = 0;
    virtual void DSSetShader(IShader* shader) = 0;
    virtual void CSSetShader(IShader* shader) = 0;

    virtual void VSSetConstantBuffers(uint32_t start, uint32_t count, IBuffer* const* buffers) = 0;
    virtual void PSSetConstantBuffers(uint32_t start, uint32_t count, IBuffer* const* buffers) = 0;
    virtual void GSSetConstantBuffers(uint32_t start, uint32_t count, IBuffer* const* buffers) = 0;
    virtual void HSSetConstantBuffers(uint32_t start, uint32_t count, IBuffer* const* buffers) = 0;
    virtual void DSSetConstantBuffers(uint32_t start, uint32_t count, IBuffer* const* buffers) = 0;
    virtual void CSSetConstantBuffers(uint32_t start, uint32_t count, IBuffer* const* buffers) = 0;

    virtual void VSSetShaderResources(uint32_t start, uint32_t count, IShaderResourceView* const* views) = 0;
    virtual void PSSetShaderResources(uint32_t start, uint32_t count, IShaderResourceView* const* views) = 0;
    virtual void CSSetShaderResources(uint32_t start, uint32_t count, IShaderResourceView* const* views) = 0;
    virtual void HSSetShaderResources(uint32_t start, uint32_t count, IShaderResourceView* const* views) = 0;
    virtual void DSSetShaderResources(uint32_t start, uint32_t count, IShaderResourceView* const* views) = 0;
    virtual void GSSetShaderResources(uint32_t start, uint32_t count, IShaderResourceView* const* views) = 0;
    virtual void VSSetSamplers(uint32_t start, uint32_t count, ISamplerState* const* samplers) = 0;
    virtual void HSSetSamplers(uint32_t start, uint32_t count, ISamplerState* const* samplers) = 0;
    virtual void DSSetSamplers(uint32_t start, uint32_t count, ISamplerState* const* samplers) = 0;
    virtual void GSSetSamplers(uint32_t start, uint32_t count, ISamplerState* const* samplers) = 0;
    virtual void PSSetSamplers(uint32_t start, uint32_t count, ISamplerState* const* samplers) = 0;
    virtual void CSSetSamplers(uint32_t start, uint32_t count, ISamplerState* const* samplers) = 0;
    virtual void CSSetUnorderedAccessViews(uint32_t start, uint32_t count, IUnorderedAccessView* const* views,
                                           const uint32_t* initial_counts) = 0;

    virtual void IASetInputLayout(IInputLayout* layout) = 0;
    virtual void IASetPrimitiveTopology(uint32_t topology) = 0;
    virtual void IASetVertexBuffers(uint32_t start, uint32_t count, IBuffer* const* buffers, const uint32_t* strides,
                                    const uint32_t* offsets) = 0;
    virtual void IASetIndexBuffer(IBuffer* buffer, uint32_t format, uint32_t offset) = 0;

    virtual void OMSetRenderTargets(uint32_t count, IRenderTargetView* const* views, IDepthStencilView* depth) = 0;
    virtual void OMSetBlendState(IBlendState* state, const float factor[4], uint32_t sample_mask) = 0;
    virtual void OMSetDepthStencilState(IDepthStencilState* state, uint32_t stencil_ref) = 0;
    virtual void RSSetState(IRasterizerState* state) = 0;
    virtual void RSSetViewports(uint32_t count, const SViewport* viewports) = 0;
    virtual void RSSetScissorRects(uint32_t count, const SRect* rects) = 0;

    virtual HRESULT Map(IResource* resource, uint32_t subresource, uint32_t map_type, uint32_t map_flags,
                        SMappedSubresource* mapped) = 0;
    virtual void Unmap(IResource* resource, uint32_t subresource) = 0;
    virtual void UpdateSubresource(IResource* resource, uint32_t subresource, const SBox* box, const void* data,
                                   uint32_t row_pitch, uint32_t depth_pitch) = 0;
    virtual void CopyResource(IResource* destination, IResource* source) = 0;
    /// Copies the box of the source subresource (null: all of it) to (x, y, z) of the destination subresource.
    virtual void CopySubresourceRegion(IResource* destination, uint32_t destination_subresource, uint32_t x, uint32_t y,
                                       uint32_t z, IResource* source, uint32_t source_subresource, const SBox* box) = 0;
    /// Writes the hidden counter of the unordered-access view as a u32 at the byte offset of the buffer.
    virtual void CopyStructureCount(IBuffer* destination, uint32_t offset, IUnorderedAccessView* source) = 0;
    virtual void ClearRenderTargetView(IRenderTargetView* view, const float colour[4]) = 0;
    /// Flags: 1 depth, 2 stencil.
    virtual void ClearDepthStencilView(IDepthStencilView* view, uint32_t flags, float depth, uint8_t stencil) = 0;
    /// Averages the samples of a multisampled subresource into a single-sampled one.
    virtual void ResolveSubresource(IResource* destination, uint32_t destination_subresource, IResource* source,
                                    uint32_t source_subresource, uint32_t format) = 0;
    /// Fills every mip below the view's first from the one above it (box filter).
    virtual void GenerateMips(IShaderResourceView* view) = 0;
    virtual void OMSetRenderTargetsAndUnorderedAccessViews(uint32_t count, IRenderTargetView* const* views,
                                                           IDepthStencilView* depth, uint32_t uav_start,
                                                           uint32_t uav_count, IUnorderedAccessView* const* uavs,
                                                           const uint32_t* initial_counts) = 0;

    virtual void Begin(IQuery* query) = 0;
    virtual void End(IQuery* query) = 0;
    /// S_OK with the data when the query's answer is there, S_FALSE when not yet.
    virtual HRESULT GetData(IQuery* query, void* data, uint32_t size, uint32_t flags) = 0;

    virtual void Draw(uint32_t vertex_count, uint32_t first_vertex) = 0;
    virtual void DrawIndexed(uint32_t index_count, uint32_t first_index, int32_t base_vertex) = 0;
    virtual void Dispatch(uint32_t x, uint32_t y, uint32_t z) = 0;
    virtual void DrawInstanced(uint32_t vertex_count_per_instance, uint32_t instance_count, uint32_t start_vertex,
                               uint32_t start_instance) = 0;
    virtual void DrawIndexedInstanced(uint32_t index_count_per_instance, uint32_t instance_count, uint32_t start_index,
                                      int32_t base_vertex, uint32_t start_instance) = 0;
    /// Indirect forms: the arguments are read by the GPU from the buffer at the byte offset.
    virtual void DrawIndexedInstancedIndirect(IBuffer* arguments, uint32_t offset) = 0;
    virtual void DrawInstancedIndirect(IBuffer* arguments, uint32_t offset) = 0;
    virtual void DispatchIndirect(IBuffer* arguments, uint32_t offset) = 0;
    virtual void SOSetTargets(uint32_t count, IBuffer* const* targets, const uint32_t* offsets) = 0;

    virtual void ClearState() = 0;
    virtual void Flush() = 0;
    virtual void ExecuteCommandList(ICommandList* list, uint32_t restore_state) = 0;
    virtual HRESULT FinishCommandList(uint32_t restore_state, ICommandList** list) = 0;
};

class IDevice : public IObject
{
public:
    virtual HRESULT CreateBuffer(const SBufferDesc* desc, const SSubresourceData* data, IBuffer** buffer) = 0;
    virtual HRESULT CreateTexture2D(const STexture2DDesc* desc, const SSubresourceData* data, ITexture2D** texture) = 0;
    virtual HRESULT CreateTexture1D(const STexture1DDesc* desc, const SSubresourceData* data, ITexture1D** texture) = 0;
    /// Subresources are mips; each holds all depth slices of the mip.
    virtual HRESULT CreateTexture3D(const STexture3DDesc* desc, const SSubresourceData* data, ITexture3D** texture) = 0;
    /// A null description makes the resource's default view.
    virtual HRESULT CreateShaderResourceView(IResource* resource, const SShaderResourceViewDesc* desc,
                                             IShaderResourceView** view) = 0;
    virtual HRESULT CreateUnorderedAccessView(IResource* resource, const SUnorderedAccessViewDesc* desc,
                                              IUnorderedAccessView** view) = 0;
    virtual HRESULT CreateRenderTargetView(IResource* resource, const SRenderTargetViewDesc* desc,
                                           IRenderTargetView** view) = 0;
    virtual HRESULT CreateDepthStencilView(IResource* resource, const SDepthStencilViewDesc* desc,
                                           IDepthStencilView** view) = 0;
    /// Checks the elements against the input signature of the vertex program in `code`.
    virtual HRESULT CreateInputLayout(const SInputElementDesc* elements, uint32_t count, const void* code,
                                      uint64_t code_size, IInputLayout** layout) = 0;
    virtual HRESULT CreateVertexShader(const void* code, uint64_t size, void* linkage, IShader** shader) = 0;
    virtual HRESULT CreatePixelShader(const void* code, uint64_t size, void* linkage, IShader** shader) = 0;
    virtual HRESULT CreateGeometryShader(const void* code, uint64_t size, void* linkage, IShader** shader) = 0;
    virtual HRESULT CreateHullShader(const void* code, uint64_t size, void* linkage, IShader** shader) = 0;
    virtual HRESULT CreateDomainShader(const void* code, uint64_t size, void* linkage, IShader** shader) = 0;
    virtual HRESULT CreateComputeShader(const void* code, uint64_t size, void* linkage, IShader** shader) = 0;
    virtual HRESULT CreateBlendState(const SBlendDesc* desc, IBlendState** state) = 0;
    virtual HRESULT CreateDepthStencilState(const SDepthStencilDesc* desc, IDepthStencilState** state) = 0;
    virtual HRESULT CreateRasterizerState(const SRasterizerDesc* desc, IRasterizerState** state) = 0;
    virtual HRESULT CreateSamplerState(const SSamplerDesc* desc, ISamplerState** state) = 0;
    virtual HRESULT CreateQuery(const SQueryDesc* desc, IQuery** query) = 0;
    virtual HRESULT CreateDeferredContext(uint32_t flags, IContext** context) = 0;
    /// The immediate context, with a reference the caller releases.
    virtual void GetImmediateContext(IContext** context) = 0;
    virtual HRESULT CheckFeatureSupport(uint32_t feature, void* data, uint32_t size) = 0;
    virtual HRESULT CheckMultisampleQualityLevels(uint32_t format, uint32_t sample_count, uint32_t* levels) = 0;
    virtual HRESULT CheckFormatSupport(uint32_t format, uint32_t* support) = 0;
    virtual HRESULT GetDeviceRemovedReason() = 0;
    virtual uint32_t GetFeatureLevel() = 0;
    virtual uint32_t GetCreationFlags() = 0;
    /// The debug layer's message store; E_NOINTERFACE unless the device was made with the debug flag.
    virtual HRESULT QueryInfoQueue(IInfoQueue** queue) = 0;
    virtual HRESULT QueryDxgiDevice(IDxgiDevice** device) = 0;
    /// The debug layer's report; E_NOINTERFACE unless the device was made with the debug flag.
    virtual HRESULT QueryDebugLayer(IDebugLayer** debug) = 0;
};

class IOutput : public IObject
{
public:
    virtual HRESULT GetDesc(SOutputDesc* desc) = 0;
    /// With null modes writes the count; else fills at most *count modes (DXGI_ERROR_MORE_DATA when cut).
    virtual HRESULT GetDisplayModeList(uint32_t format, uint32_t flags, uint32_t* count, SModeDesc* modes) = 0;
    virtual HRESULT FindClosestMatchingMode(const SModeDesc* wanted, SModeDesc* closest, IDevice* device) = 0;
};

class IAdapter : public IObject
{
public:
    virtual HRESULT GetDesc1(SAdapterDesc1* desc) = 0;
    /// DXGI_ERROR_NOT_FOUND past the last output.
    virtual HRESULT EnumOutputs(uint32_t index, IOutput** output) = 0;
};

class ISwapChain : public IObject
{
public:
    virtual HRESULT Present(uint32_t sync_interval, uint32_t flags) = 0;
    virtual HRESULT GetBuffer(uint32_t index, ITexture2D** texture) = 0;
    virtual HRESULT SetFullscreenState(uint32_t fullscreen, IOutput* target) = 0;
    virtual HRESULT GetFullscreenState(uint32_t* fullscreen, IOutput** target) = 0;
    virtual HRESULT ResizeBuffers(uint32_t count, uint32_t width, uint32_t height, uint32_t format, uint32_t flags) = 0;
    virtual HRESULT ResizeTarget(const SModeDesc* mode) = 0;
    virtual HRESULT GetDesc(SSwapChainDesc* desc) = 0;
};

class IFactory : public IObject
{
public:
    /// DXGI_ERROR_NOT_FOUND past the last adapter.
    virtual HRESULT EnumAdapters1(uint32_t index, IAdapter** adapter) = 0;
    virtual HRESULT CreateSwapChain(IDevice* device, const SSwapChainDesc* desc, ISwapChain** swap_chain) = 0;
    virtual HRESULT MakeWindowAssociation(SVirtualWindow* window, uint32_t flags) = 0;
};

/// Makes the factory that lists adapters and makes swap chains.
HRESULT CreateDxgiFactory(IFactory** factory);

/// Makes a device on the adapter (null: the first one) with its immediate context. A null level list
/// asks for the default levels; the level obtained is written to `feature_level`.
HRESULT CreateD3dDevice(IAdapter* adapter, uint32_t driver_type, uint32_t flags, const uint32_t* levels,
                        uint32_t level_count, uint32_t sdk_version, IDevice** device, uint32_t* feature_level,
                        IContext** immediate_context);

/// Opens a named region for graphics debuggers (wide name, terminated) and answers the nesting depth.
int32_t PerfBeginEvent(uint32_t colour, const char16_t* name);
/// Closes the innermost region and answers the depth left (-1 when none was open).
int32_t PerfEndEvent();

/// Releases the object when it is set and clears the pointer.
template <typename T> inline void SafeRelease(T*& object)
{
    if (object)
    {
        object->Release();
        object = nullptr;
    }
}
} // namespace NDx11
