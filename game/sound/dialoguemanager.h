// Spoken lines: the request record, controllers that load and play a line and advance its subtitles, and
// the dialogue manager that admits, queues or refuses requests and picks the subtitle shown each frame.
// Line data, resources, voices and debug text come through IDialogueHost.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "components/appsystem/appsystem.h"
#include "components/events/event.h"
#include "engine/math/matrix.h"
#include "engine/math/vector.h"
#include "libs/corelibs/base/types.h"

/// A loaded sound event that can play a line's voice.
struct SDialogueSoundEvent
{
    u32 m_NameHash = 0;
};

struct SDialogueDesc
{
    static constexpr i32 PRIORITY_LOWEST = 256;
    static constexpr u32 NOF_TYPES = 3;
    enum EType : u32
    {
        E_TYPE_PRIMARY = 0,
        E_TYPE_SECONDARY = 1,
        E_TYPE_EXCLAMATION = 2,
    };
    enum EFlags : u32
    {
        E_FLAG_SUBTITLES = 1,
        E_FLAG_VOICE = 2,
        E_FLAG_QUEUE = 4,
        E_FLAG_IGNORE_LIMIT = 8,
    };

    u32 m_LineHash = 0;
    std::shared_ptr<const SDialogueSoundEvent> m_SoundEvent;
    i32 m_Priority = 0;
    u32 m_Flags = 0;
    u32 m_Type = E_TYPE_PRIMARY;
};

/// Debug name of a dialogue type ("primary", "secondary", "exclamation").
const char* DialogueTypeName(u32 type);

/// One timed subtitle segment of a line as the line data holds it.
struct SDialogueLineSegment
{
    u32 m_LineHash = 0;
    f32 m_Start = 0.0f;
    f32 m_Duration = 0.0f;
};

/// What the manager reads of one line.
struct SDialogueLineInfo
{
    std::string m_Name;
    std::vector<SDialogueLineSegment> m_Subtitles;
    u32 m_FMODEvent = 0;
    u32 m_IncomingCall = 0;
    u32 m_CharacterName = 0;
    u32 m_Flags = 0;
};

/// Voice handle of the host; 0 is none.
typedef u32 DialogueVoiceId;

/// The game around the dialogue manager: game state, line data, resources, voices and debug text.
class IDialogueHost
{
public:
    virtual ~IDialogueHost() = default;
    /// The game is in its Run state, or in its Frontend state with sub-state 9.
    virtual bool IsGamePlay() const = 0;
    /// The line in language 0 of the line tables; false when there is none.
    virtual bool FindLine(u32 line_hash, SDialogueLineInfo& out) const = 0;
    /// Length in bytes of the line's text in the current language (0 without text).
    virtual u32 GetTextLength(u32 line_hash) const = 0;
    /// Starts loading a resource; IsResourceLoaded tells when it is there.
    virtual void RequestResource(const std::string& path, i32 priority) = 0;
    virtual bool IsResourceLoaded(const std::string& path) const = 0;
    /// A voice for the event with the loaded line sound attached; 0 when it cannot be created.
    virtual DialogueVoiceId CreateVoice(const SDialogueSoundEvent& event, const std::string& sound_path) = 0;
    virtual bool IsVoicePlaying(DialogueVoiceId voice) const = 0;
    virtual void StopVoice(DialogueVoiceId voice, bool immediate) = 0;
    virtual void SetVoicePosition(DialogueVoiceId voice, const CMatrix4f& transform, const CVector3f& velocity) = 0;
    virtual void SetVoiceSpeakerMix(DialogueVoiceId /*voice*/, const f32* /*mix*/) {}
    /// Sets the event parameter at `index` of a playing voice, without smoothing.
    virtual void SetVoiceParameter(DialogueVoiceId /*voice*/, u32 /*index*/, f32 /*value*/) {}
    /// A debug text line on screen (filtered requests, controller list).
    virtual void DrawDebugLine(const char* /*text*/) {}
};

class CDialogueController;
class CDialogueManager;

class IDialogueControllerCallbacks
{
public:
    virtual ~IDialogueControllerCallbacks() = default;
    virtual void OnStarted(CDialogueController& controller, u64 user) = 0;
    virtual void OnFinished(CDialogueController& controller, u64 user) = 0;
    /// Called while the line plays so that the owner can place the voice.
    virtual void OnUpdate(CDialogueController& controller, u64 user) = 0;
};

class CDialogueSubtitle
{
public:
    /// Resource flags of a line: it has a voice sound file, it has a dialogue animation.
    static constexpr u32 RESOURCE_VOICE = 1;
    static constexpr u32 RESOURCE_ANIMATION = 2;

    struct SSegment
    {
        f32 m_Start = 0.0f;
        f32 m_End = 0.0f;
        u32 m_TextHash = 0;
    };

    /// Builds the segments from the line (or one fallback segment) and starts loading its resources.
    CDialogueSubtitle(const SDialogueDesc& desc, IDialogueHost& host);

    void Advance(f32 step);
    /// Not hidden, resources loaded and a segment left.
    bool IsValid() const;
    /// Resources loaded and a segment left, hidden or not.
    bool HasSegmentsLeft() const;
    u32 GetCurrentTextHash() const;
    bool AreResourcesLoaded() const;

    f32 m_Time = 0.0f;
    u32 m_Index = 0;
    u32 m_ResourceFlags = 0;
    i32 m_SoundEventHash = -1;
    bool m_Hidden = false;
    std::string m_AnimationPath;
    std::string m_SoundPath;
    u32 m_IncomingCall = 0;
    u32 m_Speaker = 0;
    std::string m_LineName;
    std::vector<SSegment> m_Subtitles;

private:
    IDialogueHost& m_Host;
};

class CDialogueController : public IDialogueControllerCallbacks
{
public:
    enum EState : u32
    {
        E_STATE_IDLE = 0,
        E_STATE_LOADING = 1,
        E_STATE_PLAYING = 2,
        E_STATE_PAUSED = 3,
        E_STATE_FINISHED = 4,
        E_STATE_WAITING = 5,
    };

    CDialogueController(CDialogueManager& manager, const SDialogueDesc& desc, IDialogueControllerCallbacks* callbacks,
                        u64 user);
    ~CDialogueController() override;
    CDialogueController(const CDialogueController&) = delete;
    CDialogueController& operator=(const CDialogueController&) = delete;

    void Start();
    void Update(f32 game_step, f32 real_step);
    void Finish();
    void Stop(bool immediate);
    void SetPosition(const CMatrix4f& transform, const CVector3f& velocity);
    void SetSpeakerMix(const f32* mix);
    /// Sets an event parameter of the voice; nothing without a voice.
    void SetParameter(u32 index, f32 value);
    void VerifyCallbacks(IDialogueControllerCallbacks* callbacks) const;
    /// Detaches an owner that releases the line: the controller becomes its own callbacks again.
    void ClearCallbacks(IDialogueControllerCallbacks* callbacks);
    bool IsRadioLine() const;
    bool IsFinished() const { return m_State == E_STATE_FINISHED; }
    u32 GetState() const { return m_State; }
    const SDialogueDesc& GetDesc() const { return m_Desc; }
    CDialogueSubtitle& GetSubtitle() { return m_Subtitle; }
    const CDialogueSubtitle& GetSubtitle() const { return m_Subtitle; }
    const CMatrix4f& GetTransform() const { return m_Transform; }
    DialogueVoiceId GetVoice() const { return m_Voice; }

    void OnStarted(CDialogueController&, u64) override {}
    void OnFinished(CDialogueController&, u64) override {}
    void OnUpdate(CDialogueController& controller, u64 user) override;

private:
    void EndCall();

    CDialogueManager& m_Manager;
    CMatrix4f m_Transform;
    CVector3f m_Velocity;
    SDialogueDesc m_Desc;
    u32 m_State = E_STATE_IDLE;
    DialogueVoiceId m_Voice = 0;
    CDialogueSubtitle m_Subtitle;
    IDialogueControllerCallbacks* m_Callbacks;
    u64 m_User;
};

/// Debug name of a controller state; "unknown" outside the list.
const char* DialogueStateName(u32 state);

typedef std::shared_ptr<CDialogueController> DialogueControllerPtr;

class CDialogueManager : public Base::IAppSystem, public NEvent::CEventHandler, public Base::CSingle<CDialogueManager>
{
public:
    static constexpr u64 QUEUE_LIMITS[SDialogueDesc::NOF_TYPES] = {5, 10, 30};
    static constexpr u32 SPEAKER_UNKNOWN = 22;

    explicit CDialogueManager(IDialogueHost& host);
    ~CDialogueManager() override;

    const char* GetName() const override { return "CDialogueManager"; }
    /// The game system manager's set-up step: Initialize.
    bool Init(const Base::SAppSystemStartup*) override { return Initialize(); }
    bool Initialize();
    void Shutdown() override;
    /// The "dialoguemanager.reset" event clears the queues.
    void HandleEvent(const NEvent::SEventRecord* record, const NEvent::SEventArguments& arguments) override;

    /// A new controller (queued, and startNow telling whether to start it) or an empty pointer.
    DialogueControllerPtr Request(const SDialogueDesc& desc, bool& start_now, IDialogueControllerCallbacks* callbacks,
                                  u64 user);
    DialogueControllerPtr RequestAndStart(const SDialogueDesc& desc, IDialogueControllerCallbacks* callbacks, u64 user);
    DialogueControllerPtr RequestAndStart(const SDialogueDesc& desc, const CMatrix4f& transform,
                                          const CVector3f& velocity);
    void Update(f32 game_step, f32 real_step);
    void DrawDebug();
    void ClearQueues();
    bool HasQueued(u32 type) const;
    bool IsAnyDialogueQueued() const;
    void OnCallEnded(u32 speaker);
    /// Draws a filtered-request line when "Show Filtered Dialogue Requests" is on.
    void DrawFiltered(const char* text);
    /// Screen position (fraction of the height) of the next debug text line.
    f32 GetDebugCursorY() const { return m_DebugCursorY; }

    u32 GetSubtitleTextHash() const { return m_SubtitleTextHash; }
    u32 GetSubtitleLineHash() const { return m_SubtitleLineHash; }
    u32 GetCallSpeaker() const { return m_CallSpeaker; }
    bool IsCallActive() const { return m_CallActive != 0; }
    const std::vector<DialogueControllerPtr>& GetQueue(u32 type) const { return m_Queues[type]; }
    IDialogueHost& GetHost() { return m_Host; }

    // Debug options.
    bool m_DrawControllers = false;
    bool m_ShowFilteredRequests = false;

    /// Debug text lines: x, first y and step in screen fractions, and their scale.
    static constexpr f32 DEBUG_TEXT_X = 0.03f;
    static constexpr f32 DEBUG_TEXT_TOP = 0.03f;
    static constexpr f32 DEBUG_TEXT_STEP = 0.03f;
    static constexpr f32 DEBUG_TEXT_SCALE = 0.75f;

private:
    /// One line at the shared cursor through the debug-drawing front (and the host's line hook).
    void DrawDebugText(const char* text, const CVector4f& colour);

    IDialogueHost& m_Host;
    f32 m_DebugCursorY = DEBUG_TEXT_TOP;
    bool m_Initialized = false;
    NEvent::CEvent m_ResetEvent;
    std::vector<DialogueControllerPtr> m_Queues[SDialogueDesc::NOF_TYPES];
    u32 m_SubtitleTextHash = 0;
    u32 m_SubtitleLineHash = 0;
    u32 m_CallSpeaker = 0;
    u8 m_CallActive = 0;
    i32 m_RequestGuard = 0;
};
