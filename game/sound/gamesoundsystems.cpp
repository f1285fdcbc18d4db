// The dialogue manager's creator for the game system manager, with the host the program can give it.
#include "game/sound/gamesoundsystems.h"

#include "components/base/locator.h"
#include "components/gamesystem/gamesystemmanager.h"
#include "game/sound/dialoguelines.h"
#include "game/sound/dialoguemanager.h"
#include "game/sound/vocals.h"
#include "libs/corelibs/base/timer.h"

namespace
{
DialogueGamePlayFunc s_IsGamePlay = nullptr;

/// Lines from the string locator; no sound device and no animation data: every resource counts as
/// there (nothing is loaded for it) and no voice is ever made, so a line runs on its subtitle timing.
class CProgramDialogueHost : public IDialogueHost
{
public:
    bool IsGamePlay() const override { return s_IsGamePlay && s_IsGamePlay(); }
    bool FindLine(u32 line_hash, SDialogueLineInfo& out) const override
    {
        return CLocator::Instance && DialogueLinesFind(*CLocator::Instance, line_hash, out);
    }
    u32 GetTextLength(u32 line_hash) const override
    {
        return CLocator::Instance ? DialogueLinesTextLength(*CLocator::Instance, line_hash) : 0;
    }
    void RequestResource(const std::string&, i32) override {}
    bool IsResourceLoaded(const std::string&) const override { return true; }
    DialogueVoiceId CreateVoice(const SDialogueSoundEvent&, const std::string&) override { return 0; }
    bool IsVoicePlaying(DialogueVoiceId) const override { return false; }
    void StopVoice(DialogueVoiceId, bool) override {}
    void SetVoicePosition(DialogueVoiceId, const CMatrix4f&, const CVector3f&) override {}
};

struct SProgramDialogueHostHolder
{
    CProgramDialogueHost m_ProgramHost;
};

class CDialogueManagerSystem : private SProgramDialogueHostHolder, public CDialogueManager
{
public:
    CDialogueManagerSystem() : CDialogueManager(m_ProgramHost) {}
};
/// The monotonic timer in seconds since the first reading, so that a float keeps its precision.
class CProgramVocalsClock : public IVocalsClock
{
public:
    f32 GetNow() const override { return f32(f64(TimerGetTicks() - m_Start) / f64(TIMER_FREQUENCY)); }

private:
    u64 m_Start = TimerGetTicks();
};

struct SProgramVocalsClockHolder
{
    CProgramVocalsClock m_ProgramClock;
};

/// The vocals speak through the dialogue manager made before them.
class CVocalsManagerSystem : private SProgramVocalsClockHolder, public CVocalsManager
{
public:
    CVocalsManagerSystem() : CVocalsManager(CDialogueManager::Instance, m_ProgramClock) {}
};
} // namespace

void GameSoundRegisterSystems(DialogueGamePlayFunc is_game_play)
{
    s_IsGamePlay = is_game_play;
    GameSystemSetCreatorFactory("CDialogueManager", [](const char* name) -> Base::IAppSystemCreator* {
        return new CAppSystemCreator<CDialogueManagerSystem, CDialogueManager>(name);
    });
    GameSystemSetCreatorFactory("CVocalsManager", [](const char* name) -> Base::IAppSystemCreator* {
        return new CAppSystemCreator<CVocalsManagerSystem, CVocalsManager>(name);
    });
}
