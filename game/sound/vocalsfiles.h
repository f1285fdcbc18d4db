// The vocals data files: the global settings (".vocals_settingsc") and the per-entity definitions
// (".vocalsc"), both runtime containers. A record is the root's child named after its type ("Settings",
// "Definition"); a scalar member is the property named after it; an array of records is the child named
// after the member, whose elements are its children "0", "1", ... up to the first missing index; an
// array of numbers is an integer-list property.
#pragma once

#include <memory>
#include <vector>

#include "engine/property/runtimecontainer.h"
#include "game/sound/vocals.h"

constexpr const char* VOCALS_SETTINGS_FILE = "sound/vocals_settings.vocals_settingsc";
constexpr const char* VOCALS_SETTINGS_EXTENSION = ".vocals_settingsc";
constexpr const char* VOCALS_DEFINITION_EXTENSION = ".vocalsc";

#define VD_VOCALS_LOAD_RESULT_LIST(X)                                                                        \
    X(E_VOCALS_LOAD_OK, 0)                                                                                   \
    X(E_VOCALS_LOAD_CANNOT_OPEN, 1)                                                                          \
    X(E_VOCALS_LOAD_INVALID_FILE, 2)                                                                         \
    X(E_VOCALS_LOAD_READ_FAILED, 3)                                                                          \
    X(E_VOCALS_LOAD_BAD_CONTAINER, 4)                                                                        \
    X(E_VOCALS_LOAD_BAD_FORMAT, 5)

enum EVocalsLoadResult : i32
{
#define VD_VOCALS_LOAD_RESULT_ENUM(name, value) name = value,
    VD_VOCALS_LOAD_RESULT_LIST(VD_VOCALS_LOAD_RESULT_ENUM)
#undef VD_VOCALS_LOAD_RESULT_ENUM
};

/// The enumerator's name; "E_VOCALS_LOAD_UNKNOWN" outside the list.
const char* VocalsLoadResultName(i32 result);

/// Reads a whole file through the file system's VFS into `out`. Fails after "Cannot open file '%s'",
/// "Invalid file '%s'" (empty) or "Failed to read file '%s'" on channel "VOCALS".
EVocalsLoadResult LoadWholeFileResource(const char* path, std::vector<u8>& out);

/// The settings record of a container; null after "Vocals settings '%s' have no Settings record" when
/// it has none. `name` names the source in errors.
std::shared_ptr<SVocalsSettings> VocalsReadSettings(const SRuntimeContainerInstance& root, const char* name);
/// The definition record of a container; null after the matching error when it has none.
std::shared_ptr<SVocalsDefinition> VocalsReadDefinition(const SRuntimeContainerInstance& root, const char* name);

/// Loads and reads a settings file; the result tells why `out` stayed null.
EVocalsLoadResult VocalsLoadSettings(const char* path, std::shared_ptr<SVocalsSettings>& out);
/// Loads and reads a definition file.
EVocalsLoadResult VocalsLoadDefinition(const char* path, std::shared_ptr<SVocalsDefinition>& out);
