// The option parser: one scanner behind GetoptLong, GetoptLongKeepIndex and Getopt. Skipped non-option
// arguments are tracked as a window and rotated behind the options when the options end.
#include "libs/corelibs/text/getopt.h"

#include <algorithm>
#include <cstring>

#include "libs/corelibs/base/log.h"

namespace
{
constexpr i32 FLAG_PERMUTE = 1; // skip non-option arguments and move them behind the options
constexpr i32 FLAG_ALLARGS = 2; // return non-option arguments as option 1

// One call of the scanner: its inputs and the settings read from the short-option string.
struct SScan
{
    i32 m_Argc;
    char** m_Argv;
    const char* m_Options; // after any '+' or '-' prefix
    const SGetoptLongOption* m_LongOptions;
    i32* m_Index;
    SGetoptState* m_State;
    bool m_Print;
    i32 m_MissingResult; // ':' or '?'
};

bool ArgumentsEnd(const SScan& scan, i32 index)
{
    return index >= scan.m_Argc || scan.m_Argv[index] == nullptr;
}

// The options have ended: move the skipped non-option arguments behind them and leave m_Optind at the first.
i32 EndOfOptions(const SScan& scan)
{
    SGetoptState* state = scan.m_State;
    if (state->m_NonoptEnd != -1)
    {
        std::rotate(scan.m_Argv + state->m_NonoptStart, scan.m_Argv + state->m_NonoptEnd,
                    scan.m_Argv + state->m_Optind);
        state->m_Optind -= state->m_NonoptEnd - state->m_NonoptStart;
    }
    else if (state->m_NonoptStart != -1)
    {
        state->m_Optind = state->m_NonoptStart;
    }
    state->m_NonoptStart = -1;
    state->m_NonoptEnd = -1;
    return -1;
}

// Matches the long option whose text (name, then any "=value") starts at `text`, inside the argument at
// m_Optind, and consumes that argument and any separate value.
i32 ParseLongOption(const SScan& scan, char* text, const char* dash_prefix)
{
    SGetoptState* state = scan.m_State;
    const SGetoptLongOption* options = scan.m_LongOptions;
    state->m_Optind++;

    char* value = std::strchr(text, '=');
    u64 length = value ? u64(value - text) : std::strlen(text);
    if (value)
        ++value;

    i32 match = -1;
    bool exact = false;
    bool ambiguous = false;
    // An empty name ("--=x") would be a prefix of every option: it matches none.
    for (i32 i = 0; length > 0 && options[i].m_Name; ++i)
    {
        if (std::strncmp(options[i].m_Name, text, length) != 0)
            continue;
        if (std::strlen(options[i].m_Name) == length)
        {
            match = i;
            exact = true;
            break;
        }
        if (match == -1)
            match = i;
        else if (options[i].m_HasArg != options[match].m_HasArg || options[i].m_Flag != options[match].m_Flag ||
                 options[i].m_Val != options[match].m_Val)
            ambiguous = true;
    }

    if (!exact && ambiguous)
    {
        if (scan.m_Print)
            VD_LOG_WARNING("CORELIBS", "option `%s%.*s' is ambiguous", dash_prefix, int(length), text);
        state->m_Optopt = 0;
        return '?';
    }
    if (match == -1)
    {
        if (scan.m_Print)
            LogStdoutPrintf("unrecognized option `%s%s'", dash_prefix, text);
        state->m_Optopt = 0;
        return '?';
    }

    const SGetoptLongOption& option = options[match];
    i32 error_optopt = option.m_Flag ? 0 : option.m_Val;
    bool takes_argument =
        option.m_HasArg == E_GETOPT_REQUIRED_ARGUMENT || option.m_HasArg == E_GETOPT_OPTIONAL_ARGUMENT;
    if (value)
    {
        if (!takes_argument)
        {
            if (scan.m_Print)
                VD_LOG_WARNING("CORELIBS", "option `%s%.*s' doesn't allow an argument", dash_prefix, int(length),
                               text);
            state->m_Optopt = error_optopt;
            return '?';
        }
        state->m_Optarg = value;
    }
    else if (option.m_HasArg == E_GETOPT_REQUIRED_ARGUMENT)
    {
        // The option's own argument stays consumed, so a caller that reports the error and goes on does
        // not meet the same option again.
        if (ArgumentsEnd(scan, state->m_Optind))
        {
            if (scan.m_Print)
                VD_LOG_WARNING("CORELIBS", "option `%s%s' requires an argument", dash_prefix, text);
            state->m_Optopt = error_optopt;
            return scan.m_MissingResult;
        }
        state->m_Optarg = scan.m_Argv[state->m_Optind++];
    }

    if (scan.m_Index)
        *scan.m_Index = match;
    if (option.m_Flag)
    {
        *option.m_Flag = option.m_Val;
        return 0;
    }
    return option.m_Val;
}

// Moves m_Optind to the next argument and returns it as the value of a short option; null, after the
// diagnostic, when the vector has ended.
char* TakeNextArgument(const SScan& scan, i32 option)
{
    SGetoptState* state = scan.m_State;
    if (!ArgumentsEnd(scan, ++state->m_Optind))
        return scan.m_Argv[state->m_Optind];
    if (scan.m_Print)
        VD_LOG_WARNING("CORELIBS", "option requires an argument -- %c", option);
    state->m_Optopt = option;
    return nullptr;
}

// The scanner. `place` is the next short option inside argument m_Optind, or null between arguments;
// it is returned through the reference so that the caller can keep it as an offset.
i32 Scan(const SScan& scan, i32 flags, char*& place)
{
    SGetoptState* state = scan.m_State;
    char** argv = scan.m_Argv;

    if (state->m_Optreset || !place)
    {
        state->m_Optreset = 0;
        for (;;)
        {
            if (ArgumentsEnd(scan, state->m_Optind))
            {
                place = nullptr;
                return EndOfOptions(scan);
            }
            char* argument = argv[state->m_Optind];
            // A lone "-" is an argument like any other.
            if (argument[0] == '-' && argument[1] != '\0')
            {
                place = argument + 1;
                break;
            }
            if (flags & FLAG_ALLARGS)
            {
                state->m_Optarg = argv[state->m_Optind++];
                return 1;
            }
            if (!(flags & FLAG_PERMUTE))
                return -1;
            // Skip it: grow the window of non-options, first moving an earlier window behind the options
            // found since then, so that the window is always one block.
            if (state->m_NonoptStart == -1)
            {
                state->m_NonoptStart = state->m_Optind;
            }
            else if (state->m_NonoptEnd != -1)
            {
                std::rotate(argv + state->m_NonoptStart, argv + state->m_NonoptEnd, argv + state->m_Optind);
                state->m_NonoptStart = state->m_Optind - (state->m_NonoptEnd - state->m_NonoptStart);
                state->m_NonoptEnd = -1;
            }
            state->m_Optind++;
        }

        if (state->m_NonoptStart != -1 && state->m_NonoptEnd == -1)
            state->m_NonoptEnd = state->m_Optind;
        // "--" ends the options and is consumed.
        if (place[0] == '-' && place[1] == '\0')
        {
            state->m_Optind++;
            place = nullptr;
            return EndOfOptions(scan);
        }
        if (scan.m_LongOptions && place[0] == '-')
        {
            i32 result = ParseLongOption(scan, place + 1, "--");
            place = nullptr;
            return result;
        }
    }

    i32 option = u8(*place++);
    const char* entry = option == ':' ? nullptr : std::strchr(scan.m_Options, option);
    // The ';' of "W;" is a marker, not an option; a '-' inside a group is an option only at its end.
    if (entry && option == ';' && entry > scan.m_Options && entry[-1] == 'W')
        entry = nullptr;
    if (!entry || (option == '-' && *place != '\0'))
    {
        if (*place == '\0')
        {
            state->m_Optind++;
            place = nullptr;
        }
        if (scan.m_Print)
            VD_LOG_WARNING("CORELIBS", "invalid option -- %c", option);
        state->m_Optopt = option;
        return '?';
    }

    if (scan.m_LongOptions && option == 'W' && entry[1] == ';')
    {
        // "-W name" or "-Wname" is the long option "name".
        if (*place == '\0')
        {
            place = TakeNextArgument(scan, option);
            if (!place)
                return scan.m_MissingResult;
        }
        i32 result = ParseLongOption(scan, place, "-W ");
        place = nullptr;
        return result;
    }

    if (entry[1] != ':')
    {
        if (*place == '\0')
        {
            state->m_Optind++;
            place = nullptr;
        }
        return option;
    }

    // The argument is the rest of this argument, or (when not optional) the next argument.
    if (*place != '\0')
    {
        state->m_Optarg = place;
    }
    else if (entry[2] != ':')
    {
        state->m_Optarg = TakeNextArgument(scan, option);
        if (!state->m_Optarg)
        {
            place = nullptr;
            return scan.m_MissingResult;
        }
    }
    state->m_Optind++;
    place = nullptr;
    return option;
}

i32 GetoptRun(i32 argc, char** argv, const char* options, const SGetoptLongOption* long_options, i32* index,
              i32 flags, SGetoptState* state)
{
    state->m_Optarg = nullptr;
    if (!argv || argc <= 0)
        return -1;
    if (!options)
        options = "";
    if (state->m_Optind <= 0)
    {
        state->m_Optind = 1;
        state->m_Optreset = 1;
    }
    if (state->m_Optind > argc)
        state->m_Optind = argc;
    // A window of skipped arguments that does not lie before m_Optind (a restart without a reset) is
    // dropped, so that no rotation ever reaches outside the vector.
    i32 start = state->m_NonoptStart;
    i32 end = state->m_NonoptEnd;
    bool window_valid = (start == -1 && end == -1) || (start >= 0 && end == -1 && start <= state->m_Optind) ||
                        (start >= 0 && start <= end && end <= state->m_Optind);
    if (state->m_Optreset || !window_valid)
    {
        state->m_NonoptStart = -1;
        state->m_NonoptEnd = -1;
    }

    if (*options == '-')
        flags |= FLAG_ALLARGS;
    else if (*options == '+')
        flags &= ~FLAG_PERMUTE;
    if (*options == '-' || *options == '+')
        ++options;

    SScan scan;
    scan.m_Argc = argc;
    scan.m_Argv = argv;
    scan.m_Options = options;
    scan.m_LongOptions = long_options;
    scan.m_Index = index;
    scan.m_State = state;
    scan.m_Print = state->m_Opterr != 0 && *options != ':';
    scan.m_MissingResult = *options == ':' ? ':' : '?';

    // The place is kept as an offset into the current argument; one that no longer lies inside it (the
    // caller moved m_Optind or changed the vector) is dropped rather than followed.
    char* place = nullptr;
    i32 offset = state->m_Place;
    if (offset > 0 && !state->m_Optreset && !ArgumentsEnd(scan, state->m_Optind) &&
        strnlen(argv[state->m_Optind], u64(offset) + 1) > u64(offset))
        place = argv[state->m_Optind] + offset;

    i32 result = Scan(scan, flags, place);
    state->m_Place = place ? i32(place - argv[state->m_Optind]) : 0;
    return result;
}
} // namespace

void GetoptInitState(SGetoptState* state)
{
    state->m_Optarg = nullptr;
    state->m_Optind = 1;
    state->m_Optopt = -1;
    state->m_Opterr = 1;
    state->m_Optreset = 0;
    state->m_Place = 0;
    state->m_NonoptStart = -1;
    state->m_NonoptEnd = -1;
}

i32 GetoptLong(i32 argc, char** argv, const char* options, const SGetoptLongOption* long_options, i32* index,
               SGetoptState* state)
{
    if (index)
        *index = -1;
    return GetoptRun(argc, argv, options, long_options, index, FLAG_PERMUTE, state);
}

i32 GetoptLongKeepIndex(i32 argc, char** argv, const char* options, const SGetoptLongOption* long_options,
                        i32* index, SGetoptState* state)
{
    return GetoptRun(argc, argv, options, long_options, index, FLAG_PERMUTE, state);
}

i32 Getopt(i32 argc, char** argv, const char* options, SGetoptState* state)
{
    return GetoptRun(argc, argv, options, nullptr, nullptr, 0, state);
}
