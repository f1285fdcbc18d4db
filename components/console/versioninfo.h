// Version information of the program: the "version" and "buildinfo" switches and the five text
// lines describing the build, read from "settings/build_version.bin".
#pragma once

#include <string>

#include "engine/property/runtimecontainer.h"

class CDebugMenu;

struct SVersionInformation
{
    bool m_ShowVersion = false;
    bool m_ShowBuildInfo = false;
    std::string m_VersionLine;
    std::string m_BranchLine;
    std::string m_DataBuiltLine;
    std::string m_CodeBuiltLine;
    std::string m_ChangelistLine;
    std::string m_CompileDate;
    std::string m_VersionText;
};

/// Sets both switches off, keeps the compile date (the preprocessor's "Mmm dd yyyy"), registers the
/// "version" and "buildinfo" console variables with their menu commands (when a console and a menu
/// exist) and builds the texts from the data file.
void InitVersionInformation(SVersionInformation& info, const char* compile_date, CDebugMenu* menu);
/// Fills the lines from "settings/build_version.bin" (through the file system).
void BuildVersionTexts(SVersionInformation& info);
/// Fills the lines from a loaded container's root; null or an empty version child gives the
/// "Unknown version" lines.
void BuildVersionTextsFromRoot(SVersionInformation& info, const SRuntimeContainerInstance* root);
/// "yyyy-mm-dd" of a preprocessor date ("Jun  5 2019" → "2019-06-05"); unknown parts read as zeros.
std::string VersionCodeBuiltDate(const std::string& compile_date);
/// Draws the version line while "version" is on and the five build lines while "buildinfo" is on, at the
/// screen's top left through the debug renderer (nothing without one).
void DrawVersionInformation(const SVersionInformation& info);
/// Unregisters the two console variables.
void ShutdownVersionInformation(SVersionInformation& info);
