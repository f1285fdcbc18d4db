// Test helpers: small game-object classes that record what happens to them, a recording update queue,
// and a fixture with a factory, the queue and a log capture.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "libs/testsupport/logcapture.h"
#include "engine/property/tests/rtpcbuilder.h"
#include "game/gameobject/gameobject.h"
#include "game/gameobject/gameobjectfactory.h"
#include "game/gameobject/gameobjectmap.h"
#include "libs/corelibs/base/thread.h"
#include "libs/testsupport/assertrecorder.h"

/// What the test objects did, in order ("Init:a", "~:b", ...), and the thread of each destructor.
struct STestJournal
{
    std::vector<std::string> m_Events;
    std::vector<u32> m_DestructorThreads;
    void Clear()
    {
        m_Events.clear();
        m_DestructorThreads.clear();
    }
};
inline STestJournal& Journal()
{
    static STestJournal s_Journal;
    return s_Journal;
}

class CTestObject : public CGameObject
{
    VD_GAMEOBJECT_DECLARE(CTestObject, CGameObject)
public:
    ~CTestObject() override
    {
        Journal().m_Events.push_back("~:" + m_Label);
        Journal().m_DestructorThreads.push_back(ThreadGetCurrentID());
    }
    void Init(SSetPropertiesContext* context) override
    {
        CGameObject::Init(context);
        Journal().m_Events.push_back("Init:" + m_Label);
    }
    void PostInit() override
    {
        CGameObject::PostInit();
        Journal().m_Events.push_back("PostInit:" + m_Label);
    }
    void SetProperties(const SRuntimeContainerInstance& container, SSetPropertiesContext* context) override
    {
        CGameObject::SetProperties(container, context);
        SRuntimeContainerProperty label = container.FindProperty(HashString("label"));
        if (label.GetType() == NVariant::T_VARIANT_STRING)
            m_Label = label.GetString();
        Journal().m_Events.push_back("SetProperties:" + m_Label);
    }
    void UpdatePreSim(f32) override { Journal().m_Events.push_back("PreSim:" + m_Label); }
    void UpdatePostSim(f32) override { Journal().m_Events.push_back("PostSim:" + m_Label); }
    void UpdateRender(const SGameObjectUpdateArgs&) override { Journal().m_Events.push_back("Render:" + m_Label); }
    u32 GetUpdateFlags() const override { return m_UpdateFlagsWanted; }
    i32 GetUpdatePriority() const override { return m_Priority; }
    void SetTransform(const CMatrix4f& world) override
    {
        m_World = world;
        m_HasWorld = true;
    }
    bool GetTransform(CMatrix4f& world) const override
    {
        if (m_HasWorld)
            world = m_World;
        return m_HasWorld;
    }
    const CMatrix4f& GetLocalTransform() const override { return m_Local; }
    void SetLocalTransform(const CMatrix4f& local) override { m_Local = local; }
    void PropagateToChildren(bool enable) override
    {
        m_Enabled = enable;
        CGameObject::PropagateToChildren(enable);
    }

    std::string m_Label = "?";
    u32 m_UpdateFlagsWanted = E_UPDATE_PRESIM | E_UPDATE_POSTSIM | E_UPDATE_RENDER;
    i32 m_Priority = GAMEOBJECT_DEFAULT_UPDATE_PRIORITY;
    CMatrix4f m_World;
    CMatrix4f m_Local;
    bool m_HasWorld = false;
    bool m_Enabled = true;
};

/// Defers its properties: "value" is read in the deferred step only.
class CDeferredObject : public CTestObject
{
    VD_GAMEOBJECT_DECLARE(CDeferredObject, CTestObject)
public:
    bool DoesSetPropertiesDeferred() const override { return true; }
    void SetPropertiesDeferred() override
    {
        m_WasBeingSetup = IsBeingSetup();
        SRuntimeContainerProperty value = GetDeferredProperties().FindProperty(HashString("value"));
        m_Value = value.GetType() == NVariant::T_VARIANT_INTEGER ? value.GetInt() : -1;
        Journal().m_Events.push_back("SetPropertiesDeferred:" + m_Label);
        CGameObject::SetPropertiesDeferred();
    }
    i32 m_Value = 0;
    bool m_WasBeingSetup = false;
};

/// Deleted by the factory's background pass.
class CBackgroundObject : public CTestObject
{
    VD_GAMEOBJECT_DECLARE(CBackgroundObject, CTestObject)
public:
    bool DeletesInBackground() const override { return true; }
    void Destruct() override
    {
        Journal().m_Events.push_back("Destruct:" + m_Label);
        CGameObject::Destruct();
    }
};

/// A class whose first base is not CGameObject: its shared pointers address the CGameObject part.
struct SOtherFirstBase
{
    virtual ~SOtherFirstBase() {}
    u64 m_Payload[3] = {1, 2, 3};
};
class CSecondBaseObject : public SOtherFirstBase, public CTestObject
{
    VD_GAMEOBJECT_DECLARE(CSecondBaseObject, CTestObject)
};

/// A queue that records entries and answers HasUpdate from them; Tick runs one phase like the world's
/// queue does and drops entries whose object asks to stop.
class CRecordingUpdateQueue : public IGameObjectUpdateQueue
{
public:
    struct SEntry
    {
        CGameObject* m_Object;
        EGameObjectUpdatePhase m_Phase;
        i32 m_Priority;
        u8 m_SubPriority;
        bool m_AllowParallel;
        bool m_AllowAnytime;
        u8 m_Frequency;
    };

    u32 AddUpdate(CGameObject* object, EGameObjectUpdatePhase phase, i32 priority, u8 sub_priority,
                  bool allow_parallel, bool allow_anytime, u8 frequency) override
    {
        u32 handle = m_NextHandle++;
        m_Entries[handle] = {object, phase, priority, sub_priority, allow_parallel, allow_anytime, frequency};
        return handle;
    }
    bool HasUpdate(const CGameObject* object, i32 priority) const override
    {
        for (const auto& entry : m_Entries)
            if (entry.second.m_Object == object && entry.second.m_Priority == priority)
                return true;
        return false;
    }
    void RemoveUpdate(u32 handle) override { m_Entries.erase(handle); }

    /// Runs every entry of the phase in priority order; dropped entries leave their object's handles.
    void Tick(EGameObjectUpdatePhase phase)
    {
        std::multimap<i32, u32> order;
        for (const auto& entry : m_Entries)
            if (entry.second.m_Phase == phase)
                order.emplace(entry.second.m_Priority, entry.first);
        for (const auto& item : order)
        {
            auto it = m_Entries.find(item.second);
            if (it == m_Entries.end())
                continue;
            CGameObject* object = it->second.m_Object;
            if (!object->RunUpdatePhase(phase, SGameObjectUpdateArgs{0.033f, nullptr}))
            {
                m_Entries.erase(it);
                object->RemoveUpdateHandle(item.second);
            }
        }
    }

    std::map<u32, SEntry> m_Entries;
    u32 m_NextHandle = 100;
};

class CGameObjectFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Journal().Clear();
        m_Factory = new CGameObjectFactory();
        m_Factory->RegisterClass<CTestObject>();
        m_Factory->RegisterClass<CDeferredObject>();
        m_Factory->RegisterClass<CBackgroundObject>();
        m_Factory->RegisterClass<CSecondBaseObject>();
        GameObjectSetUpdateQueue(&m_Queue);
    }
    void TearDown() override
    {
        GameObjectSetUpdateQueue(nullptr);
        delete m_Factory;
        EXPECT_EQ(CGameObjectFactory::GetLiveObjectCount(), 0);
    }

    /// A new object of a registered class with a label.
    template <class T>
    boost::shared_ptr<T> Make(const char* label)
    {
        boost::shared_ptr<CGameObject> object = m_Factory->Create(T::StaticClassName().m_Hash);
        boost::shared_ptr<T> typed = boost::static_pointer_cast<T>(object);
        typed->m_Label = label;
        return typed;
    }
    /// Takes every entry of an object out of the queue (what the world does before letting it go).
    void Unregister(CGameObject* object) { object->RemoveFromUpdateQueue(); }

    CGameObjectFactory* m_Factory = nullptr;
    CRecordingUpdateQueue m_Queue;
    CLogCapture m_Log;
};

/// A runtime-container slot holding an object id (type 13): the four words as stored.
inline SRtpcSlot ObjectIdSlot(u32 hash, const SObjectID& id)
{
    SRtpcSlot slot{hash, u8(NVariant::T_VARIANT_OBJECTID), 0, std::vector<u8>(8), 4};
    std::memcpy(slot.m_Data.data(), id.m_Words, 8);
    return slot;
}

/// A block of the node in the given layout; the sorted layout (version 1) gets its slots sorted by hash.
inline std::vector<u8> BuildContainer(u32 version, SRtpcNode node)
{
    struct SSort
    {
        static void Apply(SRtpcNode& n)
        {
            std::sort(n.m_Slots.begin(), n.m_Slots.end(),
                      [](const SRtpcSlot& a, const SRtpcSlot& b) { return a.m_Hash < b.m_Hash; });
            for (SRtpcNode& child : n.m_Children)
                Apply(child);
        }
    };
    if (version == 1)
        SSort::Apply(node);
    return CRtpcBuilder::Build(version, node);
}

/// True when an assert recorded by the recorder carried a message containing the text.
inline bool SawAssertMessage(const CAssertRecorder& recorder, const char* text)
{
    for (const SRecordedAssert& recorded : recorder.Asserts())
        if (recorded.m_Message.find(text) != std::string::npos)
            return true;
    return false;
}
