// Files of one TDF instance over one of the program's built-in type libraries: a context holding the
// library, and the writing of a single named instance.
#pragma once

#include <vector>

#include "libs/corelibs/base/types.h"

struct STdfContext;

/// A context holding the built-in types and `library`; null when the library cannot be loaded. The
/// caller destroys it with TdfContextDestroy.
STdfContext* TdfCreateContextWithLibrary(const std::vector<u8>& library);

/// The image of a file holding `instance` (of type `type_hash`) under `name`, in the platform's byte
/// order; empty on failure.
std::vector<u8> TdfWriteSingleInstance(const STdfContext* context, const char* name, u32 type_hash,
                                       const void* instance);
