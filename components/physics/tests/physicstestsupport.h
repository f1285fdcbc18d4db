// Test helpers of the physics system: a log capture, a physics instance over one kit body, recording
// callbacks and body listeners, and bodies made in the system's world.
#pragma once

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "components/physics/physicssystem.h"
#include "libs/testsupport/logcapturebase.h"

/// Every log line while alive.
class CPhysicsLogLines : public CLogCaptureBase
{
public:
    struct SLine
    {
        i32 m_Severity;
        std::string m_Channel;
        std::string m_Message;
    };
    CPhysicsLogLines() { Start(); }
    ~CPhysicsLogLines() override { Stop(); }

    /// Lines whose message contains the text.
    u32 Count(const char* text) const
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        u32 count = 0;
        for (const SLine& line : m_Lines)
            count += line.m_Message.find(text) != std::string::npos ? 1 : 0;
        return count;
    }
    std::vector<SLine> Lines() const
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        return m_Lines;
    }

protected:
    void OnLine(i32 severity, const char* channel, const char* message) override
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        m_Lines.push_back({severity, channel, message});
    }

private:
    mutable std::mutex m_Lock;
    std::vector<SLine> m_Lines;
};

/// A physics instance over one body of the system's world.
class CTestPfxInstance : public IPfxInstance
{
public:
    CTestPfxInstance(i32 type, u32 body) : m_Type(type), m_Body(body) {}
    i32 GetType() const override { return m_Type; }
    bool IsType(i32 id) const override { return id == m_Type; }
    void NotifyActivationListener() override { ++m_AddedNotifications; }
    void RemoveFromWorld(bool activate) override
    {
        ++m_Removals;
        if (m_RemovesBody)
            PhysicsKitBodyRemove(CPhysicsSystem::Instance->GetWorld(), m_Body,
                                 activate ? E_PHYSICSKIT_ACTIVATION_ACTIVATE : E_PHYSICSKIT_ACTIVATION_KEEP);
    }
    void GetTransform(CMatrix4f& out, bool) const override { out.SetTranslation(CVector3f(1.5f, 2.25f, -3.0f)); }
    u32 GetCollisionFilterInfo() const override { return 7u << 16; }

    i32 m_Type;
    u32 m_Body;
    bool m_RemovesBody = true;
    u32 m_AddedNotifications = 0;
    u32 m_Removals = 0;
};

/// Writes what it hears into a shared journal under its name.
class CJournalListener : public CPfxBodyListener
{
public:
    CJournalListener(const char* name, std::vector<std::string>* journal) : m_Name(name), m_Journal(journal) {}
    void OnBodyAdded(SPhysicsKitWorld*, u32 body) override { Write("added", body); }
    void OnBodyRemoved(SPhysicsKitWorld*, u32 body) override { Write("removed", body); }
    void OnBodyDestroyed(SPhysicsKitWorld*, u32 body) override { Write("destroyed", body); }

private:
    void Write(const char* what, u32 body) { m_Journal->push_back(m_Name + " " + what + " " + std::to_string(body)); }
    std::string m_Name;
    std::vector<std::string>* m_Journal;
};

/// A sphere body in the system's world (made under the write mark).
inline u32 MakeTestBody(CPhysicsSystem& physics, const CVector3f& position, bool dynamic, bool add = true,
                        u32 flags = 0, f32 radius = 0.5f)
{
    CPhysicsWorldWriteMark mark;
    SPhysicsKitWorld* world = physics.GetWorld();
    SPhysicsKitShape* shape = nullptr;
    EXPECT_EQ(E_PHYSICSKIT_RESULT_OK, PhysicsKitShapeCreateSphere(radius, &shape));
    SPhysicsKitBodyParams params;
    params.m_Shape = shape;
    params.m_MotionType = dynamic ? E_PHYSICSKIT_MOTION_DYNAMIC : E_PHYSICSKIT_MOTION_STATIC;
    params.m_Position = SPhysicsKitVector4{position.x, position.y, position.z, 0.0f};
    params.m_Flags = flags;
    u32 body = PHYSICS_INVALID_BODY_ID;
    EXPECT_EQ(E_PHYSICSKIT_RESULT_OK, PhysicsKitBodyCreate(world, &params, &body));
    PhysicsKitShapeRemoveReference(shape);
    if (add)
        PhysicsKitBodyAdd(world, body, E_PHYSICSKIT_ACTIVATION_ACTIVATE, false);
    return body;
}

/// The body's position in physics space.
inline CVector3f TestBodyPhysicsPosition(const CPhysicsSystem& physics, u32 body)
{
    SPhysicsKitTransform t;
    PhysicsKitBodyGetTransform(physics.GetWorld(), body, &t);
    return CVector3f(t.m_Translation.x, t.m_Translation.y, t.m_Translation.z);
}

/// A physics system that is the current one for the fixture's life; bodies left behind are destroyed
/// before it goes, so that shutdown reports only what a test leaves on purpose.
class CPhysicsFixture : public ::testing::Test
{
protected:
    void SetUp() override { CPhysicsSystem::Instance = m_Physics.get(); }
    void TearDown() override
    {
        if (m_Physics)
            DestroyBodies();
        CPhysicsSystem::Instance = nullptr;
        m_Physics.reset();
    }
    /// The world for reading (no mark needed).
    const SPhysicsKitWorld* ReadWorld() const { return static_cast<const CPhysicsSystem&>(*m_Physics).GetWorld(); }
    void DestroyBodies()
    {
        CPhysicsWorldWriteMark mark;
        SPhysicsKitWorld* world = m_Physics->GetWorld();
        for (u32 body = 1; body < PhysicsKitWorldGetBodyCapacity(world); ++body)
            if (PhysicsKitBodyIsValid(world, body))
                PhysicsKitBodyDestroy(world, body);
    }

    std::unique_ptr<CPhysicsSystem> m_Physics = std::make_unique<CPhysicsSystem>();
};
