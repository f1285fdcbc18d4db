// Stands in for the UI manager until screens exist: visibility tags and group tags, scene states by
// name hash and a point-of-interest list; nothing is drawn.
#pragma once

#include <vector>

#include "components/appsystem/appsystem.h"
#include "components/appsystem/uimanager.h"
#include "engine/math/vector.h"
#include "libs/corelibs/base/types.h"

class CUIManager : public Base::IAppSystem, public IUIManager, public Base::CSingle<CUIManager>
{
public:
    const char* GetName() const override { return "CUIManager"; }
    /// Publishes itself as the process UI manager.
    bool Init(const Base::SAppSystemStartup*) override;
    /// Withdraws itself as the process UI manager.
    void Shutdown() override;

    /// Declares a tag (group or not) that screens can be shown by; false when it exists.
    bool AddVisibilityTag(u32 tag_hash, bool group);
    /// Sets or clears a tag; a tag the manager does not hold is logged on "UI VISIBILITY" and ignored.
    void SetVisibilityTag(u32 tag_hash, bool value, const char* source, i32 line);
    void SetGroupVisibilityTag(u32 tag_hash, bool value, const char* source, i32 line);
    /// True when the manager holds the tag and it is set.
    bool IsVisibilityTagSet(u32 tag_hash) const;
    bool IsGroupVisibilityTagSet(u32 tag_hash) const;

    /// The step after the simulation and the render's debug text: no screens to update or draw.
    void PostSimUpdate() {}
    void PreRenderDebugText(f32, f32) {}

    void ActivateScene(u32 scene_hash);
    void DeactivateScene(u32 scene_hash);
    /// True when the scene was activated and not deactivated since.
    bool IsSceneActive(u32 scene_hash) const;

    /// Adds or moves a point of interest by id.
    void SetPointOfInterest(u32 id, const CVector3f& position);
    /// Removes it; an unknown id does nothing.
    void RemovePointOfInterest(u32 id);
    /// The render-time pre-render: started with the clock frame step and frame fraction, and synchronised
    /// later in the frame; nothing is drawn here, so both only count.
    void StartPreRender(f32 clock_frame_step, f32 frame_fraction);
    void SyncPreRender() { ++m_PreRenderSyncs; }
    u64 GetPreRenderCount() const { return m_PreRenders; }
    u64 GetPreRenderSyncCount() const { return m_PreRenderSyncs; }

    /// The position of a point of interest, or null.
    const CVector3f* FindPointOfInterest(u32 id) const;
    u32 GetPointOfInterestCount() const { return static_cast<u32>(m_Points.size()); }

private:
    struct STag
    {
        u32 m_Hash;
        bool m_Group;
        bool m_Set;
    };
    struct SPoint
    {
        u32 m_Id;
        CVector3f m_Position;
    };
    STag* FindTag(u32 tag_hash, bool group);
    const STag* FindTag(u32 tag_hash, bool group) const;
    void SetTag(u32 tag_hash, bool group, bool value, const char* source, i32 line);

    std::vector<STag> m_Tags;
    std::vector<u32> m_ActiveScenes;
    std::vector<SPoint> m_Points;
    u64 m_PreRenders = 0;
    u64 m_PreRenderSyncs = 0;
};

/// Puts the stand-in's creator in for "CUIManager".
void UIRegisterSystem();
