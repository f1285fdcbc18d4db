// A check that reports a given text as its expression: used where the reported text names the state
// of another system rather than the local expression that tests it.
#pragma once

#include "libs/corelibs/assert.h"

#if VD_ASSERTS_ENABLED
#define VD_CHECK_TEXT(condition, text)                                                                       \
    do                                                                                                       \
    {                                                                                                        \
        if (!(condition) && AssertFailed(__FILE__, __LINE__, text))                                          \
            VD_DEBUG_BREAK();                                                                                \
    } while (0)
#else
#define VD_CHECK_TEXT(condition, text)                                                                       \
    do                                                                                                       \
    {                                                                                                        \
        (void)sizeof(!(condition));                                                                          \
    } while (0)
#endif
