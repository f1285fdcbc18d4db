// Class-name keys: the per-class key under which a game class's creator is registered and by which
// data names the class (the hashed bare class name), made once per class and entered into the
// hash-name registry so that logs can print it. The run-time type id is Rtti_GetTypeId's, a
// different value.
#pragma once

#include "libs/corelibs/base/types.h"

/// HashString of the bare class name, after entering (hash, name) into the hash-name registry (a
/// no-operation in builds without it). `name` must outlive the process (a literal).
u32 ClassNameKeyMake(const char* name);

/// T's class-name key. The first call hashes and registers `name`; later calls return the same value
/// and ignore their argument. Thread-safe: concurrent first callers wait until one has finished.
template <class T>
const u32& GetClassNameHash(const char* name)
{
    static const u32 s_Key = ClassNameKeyMake(name);
    return s_Key;
}
