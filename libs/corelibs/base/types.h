// Fixed-width integer names and small helpers shared by every library of the code base.
#pragma once

#include <cstddef>
#include <cstdint>

typedef uint8_t u8;
typedef uint16_t u16;
typedef uint32_t u32;
typedef uint64_t u64;
typedef int8_t i8;
typedef int16_t i16;
typedef int32_t i32;
typedef int64_t i64;
typedef float f32;
typedef double f64;

#define ARRAY_LENGTH(a) (sizeof(a) / sizeof((a)[0]))

#ifndef VD_ASSERTS_ENABLED
#define VD_ASSERTS_ENABLED 1
#endif
#ifndef VD_LOG_ENABLED
#define VD_LOG_ENABLED 1
#endif
#ifndef VD_HASH_REGISTRY_ENABLED
#define VD_HASH_REGISTRY_ENABLED 1
#endif
