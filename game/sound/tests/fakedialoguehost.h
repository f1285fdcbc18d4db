// Test helper: an in-memory dialogue host with lines, resource states, voices and recorded debug lines.
#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

#include "game/sound/dialoguemanager.h"

class CFakeDialogueHost : public IDialogueHost
{
public:
    bool IsGamePlay() const override { return m_GamePlay; }
    bool FindLine(u32 line_hash, SDialogueLineInfo& out) const override
    {
        auto it = m_Lines.find(line_hash);
        if (it == m_Lines.end())
            return false;
        out = it->second;
        return true;
    }
    u32 GetTextLength(u32 line_hash) const override
    {
        auto it = m_TextLengths.find(line_hash);
        return it == m_TextLengths.end() ? 0 : it->second;
    }
    void RequestResource(const std::string& path, i32 priority) override { m_Requested[path] = priority; }
    bool IsResourceLoaded(const std::string& path) const override { return m_Loaded.count(path) != 0; }
    DialogueVoiceId CreateVoice(const SDialogueSoundEvent&, const std::string&) override
    {
        if (!m_CanCreateVoice)
            return 0;
        m_Playing.insert(++m_LastVoice);
        return m_LastVoice;
    }
    bool IsVoicePlaying(DialogueVoiceId voice) const override { return m_Playing.count(voice) != 0; }
    void StopVoice(DialogueVoiceId voice, bool) override { m_Playing.erase(voice); }
    void SetVoicePosition(DialogueVoiceId, const CMatrix4f&, const CVector3f&) override { ++m_Positions; }
    void SetVoiceSpeakerMix(DialogueVoiceId, const f32* mix) override { m_Mix.assign(mix, mix + 8); }
    void SetVoiceParameter(DialogueVoiceId, u32 index, f32 value) override
    {
        m_Parameters[index] = value;
        m_ParameterOrder.push_back(index);
    }
    void DrawDebugLine(const char* text) override { m_DebugLines.push_back(text); }

    bool SawDebug(const std::string& text) const
    {
        for (const std::string& line : m_DebugLines)
            if (line.find(text) != std::string::npos)
                return true;
        return false;
    }
    /// A line with one timed segment of `seconds`.
    void AddLine(u32 hash, const char* name, f32 seconds, u32 flags = 0)
    {
        SDialogueLineInfo line;
        line.m_Name = name;
        line.m_Subtitles.push_back(SDialogueLineSegment{hash + 1, 0.0f, seconds});
        line.m_Flags = flags;
        line.m_IncomingCall = 0x48B2B22C;
        line.m_CharacterName = 0x48B2B22C;
        m_Lines[hash] = line;
    }

    bool m_GamePlay = true;
    bool m_CanCreateVoice = true;
    std::map<u32, SDialogueLineInfo> m_Lines;
    std::map<u32, u32> m_TextLengths;
    std::map<std::string, i32> m_Requested;
    std::set<std::string> m_Loaded;
    std::set<DialogueVoiceId> m_Playing;
    DialogueVoiceId m_LastVoice = 0;
    i32 m_Positions = 0;
    std::map<u32, f32> m_Parameters;
    std::vector<u32> m_ParameterOrder;
    std::vector<f32> m_Mix;
    std::vector<std::string> m_DebugLines;
};
