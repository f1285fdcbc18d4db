// Command-line option parser in the manner of getopt_long: short options, long options ("--name=value" or
// "--name value"), unambiguous abbreviations and argument permutation, with the results in a caller record
// and diagnostics written as warnings on the "CORELIBS" log channel.
#pragma once

#include "libs/corelibs/base/types.h"

/// Argument kinds of a long option.
enum EGetoptArgument : i32
{
    E_GETOPT_NO_ARGUMENT = 0,
    E_GETOPT_REQUIRED_ARGUMENT = 1,
    E_GETOPT_OPTIONAL_ARGUMENT = 2,
};

/// One long option; an array of them ends with an entry whose name is null.
struct SGetoptLongOption
{
    const char* m_Name;
    i32 m_HasArg; ///< EGetoptArgument
    i32* m_Flag;  ///< Null: the option returns m_Val. Otherwise m_Val is stored here and the option returns 0.
    i32 m_Val;
};

/// Parser state owned by the caller. The scanning position (the place inside a group of short options and
/// the window of skipped non-option arguments) lives here too, so separate records never disturb each other.
struct SGetoptState
{
    char* m_Optarg;  ///< Argument of the option just returned, or null.
    i32 m_Optind;    ///< Index of the next argument to examine; 0 restarts as m_Optreset does.
    i32 m_Optopt;    ///< The offending option character or value after an error.
    i32 m_Opterr;    ///< Nonzero: write diagnostics.
    i32 m_Optreset;  ///< Nonzero: restart scanning at m_Optind.
    i32 m_Place;     ///< Internal: position inside argument m_Optind of the next short option, 0 for none.
    i32 m_NonoptStart; ///< Internal: first skipped non-option argument, -1 for none.
    i32 m_NonoptEnd;   ///< Internal: end of the skipped non-option arguments, -1 for none.
};

/// Fills a record with the initial values: no argument, index 1, optopt -1, diagnostics on, no reset.
void GetoptInitState(SGetoptState* state);

/// Returns the next option of argv[0..argc): a short option's character; a long option's value, or 0 after
/// storing the value through its flag; 1 for a non-option argument (in m_Optarg) when the short-option
/// string starts with '-'; '?' for an unknown or ambiguous option or an argument given to an option that
/// takes none; ':' (with a leading ':' in the short-option string) or '?' for a missing argument; -1 when
/// the options end, with the skipped non-option arguments moved behind the options and m_Optind at the
/// first of them. A leading '+' stops at the first non-option argument. `index` (may be null) is set to -1
/// on entry and to the matched entry's index when a long option is returned. A null entry in argv ends it.
i32 GetoptLong(i32 argc, char** argv, const char* options, const SGetoptLongOption* long_options, i32* index,
               SGetoptState* state);

/// GetoptLong, except that `index` changes only when a long option is returned.
i32 GetoptLongKeepIndex(i32 argc, char** argv, const char* options, const SGetoptLongOption* long_options,
                        i32* index, SGetoptState* state);

/// Short options only and no permutation: the first non-option argument ends the scan with -1 and m_Optind
/// at it, unless the short-option string starts with '-' (then it is returned as option 1).
i32 Getopt(i32 argc, char** argv, const char* options, SGetoptState* state);

/// GetoptInitState under the name some callers use.
inline void GetOptStateInit(SGetoptState* state)
{
    GetoptInitState(state);
}

/// GetoptLong under the name some callers use.
inline i32 GetOptLong(i32 argc, char** argv, const char* options, const SGetoptLongOption* long_options,
                      i32* index, SGetoptState* state)
{
    return GetoptLong(argc, argv, options, long_options, index, state);
}
