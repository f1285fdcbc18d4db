// Class-name keys entered into the hash-name registry.
#include "components/gamesystem/classnamekey.h"

#include "libs/corelibs/base/hash.h"
#include "libs/hashstring/hashstring.h"

u32 ClassNameKeyMake(const char* name)
{
    const u32 key = HashString(name);
    HashStringRegister(key, name);
    return key;
}
