// Update queue: registration rules, commit order, band passes (serial and on workers), frequencies,
// handle reuse, removal and the report of entries left at destruction; the lock-free queue under it.
#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "components/devtools/debugdraw.h"
#include "game/gameworld/lockfreequeue.h"
#include "game/gameworld/tests/gameworldtestclasses.h"

namespace
{
class CUpdateQueueTest : public ::testing::Test
{
protected:
    void SetUp() override { CallLog().m_Calls.clear(); }
    void TearDown() override { ReleaseAll(); }
    CQueueTestObject* Make(const char* label, u64 id = 0)
    {
        m_Objects.push_back(std::make_unique<CQueueTestObject>());
        m_Objects.back()->m_Label = label;
        m_Objects.back()->SetId(id);
        return m_Objects.back().get();
    }
    void Release(CGameObject* object)
    {
        u32 handles[PrioMaxHandles];
        u32 count = object->GetUpdateHandleCount();
        for (u32 i = 0; i < count; ++i)
            handles[i] = object->GetUpdateHandle(i);
        m_Queue->RemoveUpdates(handles, count);
    }
    void ReleaseAll()
    {
        for (auto& object : m_Objects)
            Release(object.get());
        m_Queue->Commit();
    }
    void Pass(u32 first = 0, u32 last = 1023)
    {
        m_Queue->Commit();
        m_Queue->Execute(first, last, nullptr);
    }

    std::unique_ptr<CUpdateQueue> m_Queue = std::make_unique<CUpdateQueue>();
    std::vector<std::unique_ptr<CQueueTestObject>> m_Objects;
};

bool AddsDuringPass(CGameObject* object, void*);
CUpdateQueue* g_PassQueue = nullptr;
CQueueTestObject* g_Late = nullptr;
CQueueTestObject* g_Task = nullptr;

bool AddsDuringPass(CGameObject* object, void* context)
{
    RecordAndKeep(object, context);
    g_PassQueue->AddUpdate(RecordAndKeep, g_Late, 10, 0, false, false, 0);
    g_PassQueue->AddParallelTask(RecordAndStop, g_Task);
    return false;
}
} // namespace

TEST(UpdateTypeTest, BandsAreNamedByTheirFirstPriority)
{
    struct SCase
    {
        u32 m_First;
        const char* m_Name;
        const char* m_pWhy;
    };
    const SCase cases[] = {
        {0, "PreSimUpdate", "before the physics step"},
        {1024, "PostSimUpdate", "after the physics step"},
        {2048, "PostCamUpdate", "after the camera"},
        {3072, "RenderUpdate", "before drawing"},
        {1, "ERROR", "a range that starts inside a band names no band"},
        {4096, "ERROR", "the highest priority lies outside every band"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        EXPECT_STREQ(c.m_Name, UpdateTypeName(UpdateTypeFromFirstPriority(c.m_First)));
    }
    EXPECT_EQ(143360u, ENTRY_QUEUE_SIZE);
}

TEST_F(CUpdateQueueTest, TheSameObjectTwiceAtOnePriorityIsRefused)
{
    CQueueTestObject* a = Make("a");
    u32 first = m_Queue->AddUpdate(RecordAndKeep, a, 100, 0, false, false, 0);
    EXPECT_NE(INVALID_HANDLE, first);
    EXPECT_EQ(INVALID_HANDLE, m_Queue->AddUpdate(CountOnly, a, 100, 1, true, false, 0));
    EXPECT_NE(INVALID_HANDLE, m_Queue->AddUpdate(RecordAndKeep, a, 101, 0, false, false, 0));
    EXPECT_TRUE(m_Queue->HasUpdate(u16(100), a));
    EXPECT_FALSE(m_Queue->HasUpdate(u16(102), a));
    EXPECT_EQ(2u, a->GetUpdateHandleCount());
    Pass();
    EXPECT_EQ(2, a->m_Calls.load());
    EXPECT_EQ(ENTRY_QUEUE_SIZE - 2, m_Queue->GetFreeHandleCount());
}

TEST_F(CUpdateQueueTest, ContractBreachesAreRefusedAndReported)
{
    CQueueTestObject* a = Make("a");
    struct SCase
    {
        UpdateQueueFunction m_Function;
        u16 m_Priority;
        u8 m_SubPriority;
        bool m_Parallel;
        bool m_Anytime;
        const char* m_Assert;
        const char* m_pWhy;
    };
    const SCase cases[] = {
        {nullptr, 10, 0, false, false, "func", "a function is required"},
        {RecordAndKeep, 4097, 0, false, false, "prio <= UPDATE_PRIORITY_MAX", "above the highest priority"},
        {RecordAndKeep, 10, 3, false, false, "sub_prio <= UPDATE_SUB_PRIORITY_MAX", "above the highest sub-priority"},
        {RecordAndKeep, 10, 0, false, true, "allow_parallel", "anytime implies parallel"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        CAssertRecorder recorder;
        EXPECT_EQ(INVALID_HANDLE,
                  m_Queue->AddUpdate(c.m_Function, a, c.m_Priority, c.m_SubPriority, c.m_Parallel, c.m_Anytime, 0));
#if VD_ASSERTS_ENABLED
        EXPECT_TRUE(recorder.Saw(c.m_Assert));
#endif
    }
    EXPECT_EQ(0u, a->GetUpdateHandleCount());
    EXPECT_EQ(ENTRY_QUEUE_SIZE, m_Queue->GetFreeHandleCount());
}

TEST_F(CUpdateQueueTest, AnEleventhHandleIsRefusedWithoutTouchingTheObject)
{
    CQueueTestObject* a = Make("a");
    for (u16 prio = 0; prio < PrioMaxHandles; ++prio)
        ASSERT_NE(INVALID_HANDLE, m_Queue->AddUpdate(RecordAndKeep, a, prio, 0, false, false, 0));
    {
        CAssertRecorder recorder;
        EXPECT_EQ(INVALID_HANDLE, m_Queue->AddUpdate(RecordAndKeep, a, 50, 0, false, false, 0));
#if VD_ASSERTS_ENABLED
        EXPECT_TRUE(recorder.Saw("PrioMaxHandles"));
#endif
    }
    EXPECT_EQ(PrioMaxHandles, a->GetUpdateHandleCount());
    EXPECT_EQ(ENTRY_QUEUE_SIZE - PrioMaxHandles, m_Queue->GetFreeHandleCount());
}

TEST_F(CUpdateQueueTest, PassesRunByPriorityParallelFirstThenSubPriorityThenType)
{
    // Registered in an order that differs from the run order.
    CQueueTestObject* serial_late = Make("serial prio 20");
    CQueueTestObject* serial_sub2 = Make("serial sub 2");
    CQueueTestObject* serial_sub0 = Make("serial sub 0");
    CQueueTestObject* parallel = Make("parallel");
    CQueueTestObject* first = Make("prio 5");
    CQueueTestObject* outside = Make("PostSim");
    m_Queue->AddUpdate(RecordAndKeep, serial_late, 20, 0, false, false, 0);
    m_Queue->AddUpdate(RecordAndKeep, serial_sub2, 10, 2, false, false, 0);
    m_Queue->AddUpdate(RecordAndKeep, serial_sub0, 10, 0, false, false, 0);
    m_Queue->AddUpdate(RecordAndKeep, parallel, 10, 2, true, false, 0);
    m_Queue->AddUpdate(RecordAndKeep, first, 5, 0, false, false, 0);
    m_Queue->AddUpdate(RecordAndKeep, outside, 1024, 0, false, false, 0);
    Pass();
    std::vector<std::string> sorted;
    for (u32 i = 0; i < m_Queue->GetSortedCount(); ++i)
        sorted.push_back(static_cast<CQueueTestObject*>(m_Queue->GetSortedEntry(i).m_Object)->m_Label);
    EXPECT_EQ((std::vector<std::string>{"prio 5", "parallel", "serial sub 0", "serial sub 2", "serial prio 20",
                                        "PostSim"}),
              sorted);
    // The parallel entry is handed out first and drained once its group's serial entries ran; it still
    // ends before the next priority starts.
    EXPECT_EQ((std::vector<std::string>{"prio 5", "serial sub 0", "serial sub 2", "parallel", "serial prio 20"}),
              CallLog().m_Calls);
    CallLog().m_Calls.clear();
    m_Queue->Execute(1024, 2047, nullptr);
    EXPECT_EQ(std::vector<std::string>{"PostSim"}, CallLog().m_Calls);
}

TEST_F(CUpdateQueueTest, EqualKeysRunInCommitOrderAndTypesGroupTogether)
{
    CQueueTestObject* older = Make("older");
    m_Queue->AddUpdate(RecordAndKeep, older, 10, 0, false, false, 0);
    m_Queue->Commit();
    CQueueTestObject* newer = Make("newer");
    m_Queue->AddUpdate(RecordAndKeep, newer, 10, 0, false, false, 0);
    Pass();
    EXPECT_EQ((std::vector<std::string>{"older", "newer"}), CallLog().m_Calls);
    // Entries of one priority are ordered by type id.
    const SUpdateQueueEntry& a = m_Queue->GetSortedEntry(0);
    const SUpdateQueueEntry& b = m_Queue->GetSortedEntry(1);
    EXPECT_EQ(CQueueTestObject::StaticTypeId().m_Hash, a.m_TypeId);
    EXPECT_EQ(a.m_TypeId, b.m_TypeId);
}

TEST_F(CUpdateQueueTest, EntriesAddedDuringAPassWaitForTheNextButTasksRunAtOnce)
{
    g_PassQueue = m_Queue.get();
    g_Late = Make("late");
    g_Task = Make("task");
    CQueueTestObject* adder = Make("adder");
    m_Queue->AddUpdate(AddsDuringPass, adder, 0, 0, false, false, 0);
    Pass();
    EXPECT_EQ((std::vector<std::string>{"adder", "task"}), CallLog().m_Calls);
    EXPECT_EQ(0u, g_Task->GetUpdateHandleCount()) << "a task that returns false runs once";
    CallLog().m_Calls.clear();
    Pass();
    EXPECT_EQ(std::vector<std::string>{"late"}, CallLog().m_Calls);
}

TEST_F(CUpdateQueueTest, AnUpdateReturningFalseRunsOnceAndFreesItsHandleAtOnce)
{
    CQueueTestObject* a = Make("a");
    u32 handle = m_Queue->AddUpdate(RecordAndStop, a, 3, 0, false, false, 0);
    Pass();
    EXPECT_EQ(1, a->m_Calls.load());
    EXPECT_EQ(0u, a->GetUpdateHandleCount());
    EXPECT_EQ(ENTRY_QUEUE_SIZE, m_Queue->GetFreeHandleCount());
    EXPECT_EQ(1u, m_Queue->GetSortedCount()) << "the dead entry stays until the next commit";
    EXPECT_EQ(nullptr, m_Queue->GetEntry(handle));
    Pass();
    EXPECT_EQ(1, a->m_Calls.load());
    EXPECT_EQ(0u, m_Queue->GetSortedCount());
    EXPECT_TRUE(m_Queue->IsNotQueued(a));
}

TEST_F(CUpdateQueueTest, FrequencyAndFrameOffsetPickTheFrames)
{
    struct SCase
    {
        u8 m_Frequency;
        u64 m_Id;
        std::vector<u32> m_Frames;
        const char* m_pWhy;
    };
    const SCase cases[] = {
        {4, u64(3) << 32, {1, 5, 9}, "offset 3 + frame 1 is a multiple of 4"},
        {4, u64(0x103) << 32, {1, 5, 9}, "only the low byte of the third word is the offset"},
        {4, 0, {4, 8, 12}, "offset 0"},
        {0, u64(7) << 32, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, "frequency 0 runs every pass"},
        {1, u64(7) << 32, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, "frequency 1 runs every pass"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        std::unique_ptr<CUpdateQueue> queue = std::make_unique<CUpdateQueue>();
        CQueueTestObject object;
        object.SetId(c.m_Id);
        queue->AddUpdate(CountOnly, &object, 1, 0, false, false, c.m_Frequency);
        queue->Commit();
        std::vector<u32> frames;
        for (u32 frame = 1; frame <= 12; ++frame)
        {
            i32 before = object.m_Calls;
            queue->Execute(0, 1023, nullptr);
            ASSERT_EQ(frame, queue->GetFrameCounter());
            if (object.m_Calls != before)
                frames.push_back(frame);
        }
        EXPECT_EQ(c.m_Frames, frames);
        const u32 handle = object.GetUpdateHandle(0);
        queue->RemoveUpdates(&handle, 1);
        queue->Commit();
    }
}

TEST_F(CUpdateQueueTest, FrequencySixteenStaysInsideItsField)
{
    CQueueTestObject* a = Make("a");
    u32 handle = m_Queue->AddUpdate(CountOnly, a, 1, 2, false, false, 16);
    const SUpdateQueueEntry* entry = m_Queue->GetEntry(handle);
    ASSERT_NE(nullptr, entry);
    EXPECT_EQ(15u, entry->GetFrequency());
    EXPECT_FALSE(entry->IsParallel()) << "the frequency must not spill into the flag bits";
    EXPECT_EQ(2u, entry->GetSubPriority());
}

TEST_F(CUpdateQueueTest, FreedHandlesAreReusedLastInFirstOut)
{
    CQueueTestObject* a = Make("a");
    u32 h0 = m_Queue->AddUpdate(CountOnly, a, 1, 0, false, false, 0);
    u32 h1 = m_Queue->AddUpdate(CountOnly, a, 2, 0, false, false, 0);
    u32 h2 = m_Queue->AddUpdate(CountOnly, a, 3, 0, false, false, 0);
    EXPECT_EQ((std::vector<u32>{0, 1, 2}), (std::vector<u32>{h0, h1, h2}));
    m_Queue->RemoveUpdate(h0);
    m_Queue->RemoveUpdate(h2);
    EXPECT_EQ(h2, m_Queue->AddUpdate(CountOnly, a, 4, 0, false, false, 0));
    EXPECT_EQ(h0, m_Queue->AddUpdate(CountOnly, a, 5, 0, false, false, 0));
}

TEST_F(CUpdateQueueTest, RemovingSeveralHandlesKeepsTheOthersInOrder)
{
    CQueueTestObject* a = Make("a");
    u32 handles[5];
    for (u16 i = 0; i < 5; ++i)
        handles[i] = m_Queue->AddUpdate(CountOnly, a, i, 0, false, false, 0);
    const u32 removed[2] = {handles[1], handles[3]};
    m_Queue->RemoveUpdates(removed, 2);
    ASSERT_EQ(3u, a->GetUpdateHandleCount());
    EXPECT_EQ(handles[0], a->GetUpdateHandle(0));
    EXPECT_EQ(handles[2], a->GetUpdateHandle(1));
    EXPECT_EQ(handles[4], a->GetUpdateHandle(2));
    // The object's own array can be passed as the list.
    Release(a);
    EXPECT_EQ(0u, a->GetUpdateHandleCount());
    EXPECT_EQ(ENTRY_QUEUE_SIZE, m_Queue->GetFreeHandleCount());
}

TEST_F(CUpdateQueueTest, PriorityFourThousandNinetySixIsAcceptedButNeverRuns)
{
    CQueueTestObject* a = Make("a");
    EXPECT_NE(INVALID_HANDLE, m_Queue->AddUpdate(CountOnly, a, 4096, 0, false, false, 0));
    m_Queue->Commit();
    for (u32 first = 0; first < 4096; first += 1024)
        m_Queue->Execute(first, first + 1023, nullptr);
    EXPECT_EQ(0, a->m_Calls.load());
}

TEST_F(CUpdateQueueTest, AnObjectBeingDeletedLeavesWithoutItsUpdateRunning)
{
    CQueueTestObject* a = Make("a");
    m_Queue->AddUpdate(CountOnly, a, 1, 0, false, false, 0);
    Pass();
    a->MarkBeingDeleted();
    Pass();
    EXPECT_EQ(1, a->m_Calls.load());
    EXPECT_EQ(0u, a->GetUpdateHandleCount());
}

TEST_F(CUpdateQueueTest, ObjectsRegisterTheirPhasesThroughTheObjectInterface)
{
    GameObjectSetUpdateQueue(m_Queue.get());
    CQueueTestObject* a = Make("a");
    a->RefreshUpdateRegistration();
    ASSERT_EQ(1u, a->GetUpdateHandleCount());
    EXPECT_EQ(u16(GAMEOBJECT_DEFAULT_UPDATE_PRIORITY), m_Queue->GetPriority(a->GetUpdateHandle(0)));
    a->RefreshUpdateRegistration();
    EXPECT_EQ(1u, a->GetUpdateHandleCount()) << "a phase already registered is not added twice";
    SGameObjectUpdateArgs args;
    args.m_DeltaTime = 0.5f;
    m_Queue->Commit();
    m_Queue->Execute(0, 1023, &args);
    EXPECT_EQ(1, a->m_PreSimCalls.load());
    a->RemoveFromUpdateQueue();
    EXPECT_EQ(ENTRY_QUEUE_SIZE, m_Queue->GetFreeHandleCount());
    m_Queue->RemoveUpdate(12345); // an unknown handle is ignored
    GameObjectSetUpdateQueue(nullptr);
}

TEST_F(CUpdateQueueTest, EntriesLeftAtDestructionAreReported)
{
    CLogCapture log;
    CQueueTestObject* a = Make("a");
    m_Queue->AddUpdate(CountOnly, a, 1, 0, false, false, 0);
    m_Queue->Commit();
    {
        CAssertRecorder recorder;
        // The object forgets its handle as if its memory had been reused; the entry remains.
        u32 handle = a->GetUpdateHandle(0);
        a->RemoveUpdateHandle(handle);
        m_Queue.reset();
#if VD_ASSERTS_ENABLED
        EXPECT_TRUE(recorder.Saw("GetFreeHandleCount() == ENTRY_QUEUE_SIZE"));
#endif
    }
#if VD_LOG_ENABLED
    EXPECT_EQ(1u, log.Count("Game object of type CQueueTestObject from Unknown Location left in update queue."));
#endif
    m_Queue = std::make_unique<CUpdateQueue>();
}

// ---- Profile display ----------------------------------------------------------------------------------

namespace
{
struct SProfileText
{
    f32 m_X;
    f32 m_Y;
    std::string m_Text;
};
std::vector<SProfileText> g_ProfileTexts;
void RecordProfileText(f32 x, f32 y, const f32*, f32, const char* text)
{
    g_ProfileTexts.push_back({x, y, text});
}

// Captures the normalised debug texts and switches the profile display on for its lifetime.
class CProfileCapture
{
public:
    CProfileCapture() : m_Saved(DebugDrawGetHooks())
    {
        g_ProfileTexts.clear();
        SDebugDrawHooks hooks;
        hooks.m_TextNormalized = RecordProfileText;
        DebugDrawSetHooks(&hooks);
        UpdateQueueProfileDisplayFlag() = true;
    }
    ~CProfileCapture()
    {
        UpdateQueueProfileDisplayFlag() = false;
        DebugDrawSetHooks(&m_Saved);
    }

private:
    SDebugDrawHooks m_Saved;
};

bool StartsAndEnds(const std::string& text, const std::string& start, const std::string& end)
{
    return text.size() >= start.size() + end.size() && text.compare(0, start.size(), start) == 0 &&
           text.compare(text.size() - end.size(), end.size(), end) == 0;
}
} // namespace

TEST_F(CUpdateQueueTest, TheProfileListsEachRunOfAPriorityAndClassAndAveragesTrackedClasses)
{
    m_Queue->TrackClass("COtherTestObject");
    m_Queue->AddUpdate(CountOnly, Make("a"), 5, 0, true, false, 2);
    m_Queue->AddUpdate(CountOnly, Make("b"), 5, 0, true, false, 2);
    auto other = std::make_unique<COtherTestObject>();
    m_Queue->AddUpdate(CountOnly, other.get(), 5, 0, true, true, 0);
    m_Queue->AddUpdate(CountOnly, Make("c"), 900, 1, false, false, 0);
    m_Queue->Commit();
    {
        CProfileCapture capture;
        m_Queue->Execute(0, 1023, nullptr);
    }
    struct SCase
    {
        std::string m_Start;
        std::string m_End;
        const char* m_pWhy;
    };
    const SCase cases[] = {
        {" PreSimUpdate priority range [   0,1023]   avg  real   tot", "", "the header"},
        {"    5             COtherTestObject x  1  ", " PA", "an anytime entry shows PA, without a frequency"},
        {"    5             CQueueTestObject x  2  ", " P/2", "two parallel entries of one class at frequency 2"},
        {"  900             CQueueTestObject x  1  ", " ", "a serial entry shows no letters"},
        {"Average CCharacter (1 samples):", "us", "the class tracked from the start"},
        {"Average COtherTestObject (1 samples):", "us", "a class tracked later"},
    };
    ASSERT_EQ(std::size(cases), g_ProfileTexts.size());
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        // The two classes of priority 5 come in type-id order, so each line is looked for.
        const bool found = std::any_of(g_ProfileTexts.begin(), g_ProfileTexts.end(), [&](const SProfileText& line) {
            return StartsAndEnds(line.m_Text, c.m_Start, c.m_End);
        });
        EXPECT_TRUE(found);
    }
    for (size_t i = 0; i < g_ProfileTexts.size(); ++i)
    {
        SCOPED_TRACE(g_ProfileTexts[i].m_Text);
        EXPECT_FLOAT_EQ(0.02f, g_ProfileTexts[i].m_X);
        EXPECT_NEAR(0.05f + 0.015f * f32(i), g_ProfileTexts[i].m_Y, 1e-5f);
    }
    EXPECT_EQ(cases[0].m_Start, g_ProfileTexts[0].m_Text);
    Release(other.get());
    m_Queue->Commit();
}

TEST_F(CUpdateQueueTest, TheProfileWrapsIntoColumnsAndKeepsTheLastSamples)
{
    for (u16 prio = 0; prio < 70; ++prio)
        m_Queue->AddUpdate(CountOnly, Make("p"), prio, 0, false, false, 0);
    m_Queue->Commit();
    CProfileCapture capture;
    m_Queue->DisplayProfile(0, 1023);
    ASSERT_EQ(1u + 70u + 1u, g_ProfileTexts.size());
    // 61 lines fill the first column (0.05 to 0.95), the rest start again at the top of the next.
    EXPECT_FLOAT_EQ(0.02f, g_ProfileTexts[60].m_X);
    EXPECT_FLOAT_EQ(0.33f, g_ProfileTexts[61].m_X);
    EXPECT_NEAR(0.02f, g_ProfileTexts[61].m_Y, 1e-5f);
    m_Queue->Commit();
    EXPECT_FLOAT_EQ(0.02f, m_Queue->GetProfileX()) << "a commit starts again at the top";
    EXPECT_FLOAT_EQ(0.05f, m_Queue->GetProfileY());

    for (u32 i = 0; i < UPDATE_CLASS_STATS_SAMPLES + 10; ++i)
        m_Queue->DisplayProfile(1024, 2047);
    const SUpdateClassStats* stats = m_Queue->GetClassStats("CCharacter");
    ASSERT_NE(nullptr, stats);
    EXPECT_EQ(UPDATE_CLASS_STATS_SAMPLES, stats->m_Types[E_UPDATE_TYPE_POSTSIM].m_Count);
    EXPECT_EQ(0u, stats->m_Types[E_UPDATE_TYPE_RENDER].m_Count);
    EXPECT_EQ(nullptr, m_Queue->GetClassStats("CNotTracked"));

    g_ProfileTexts.clear();
    {
        CAssertRecorder recorder;
        m_Queue->DisplayProfile(5, 10);
#if VD_ASSERTS_ENABLED
        EXPECT_TRUE(recorder.Saw("update_type != UPDATE_TYPE_COUNT"));
#endif
    }
    ASSERT_FALSE(g_ProfileTexts.empty());
    EXPECT_EQ("        ERROR priority range [   5,  10]   avg  real   tot", g_ProfileTexts[0].m_Text);
}

// ---- Passes on workers --------------------------------------------------------------------------------

namespace
{
std::atomic<i32> g_ParallelDone{0};
std::atomic<i32> g_SeenBySerial{-1};
std::atomic<u32> g_ThreadsSeen{0};

bool ParallelWork(CGameObject* object, void*)
{
    ++static_cast<CQueueTestObject*>(object)->m_Calls;
    ++g_ParallelDone;
    return true;
}
bool SerialAfterParallel(CGameObject* object, void*)
{
    ++static_cast<CQueueTestObject*>(object)->m_Calls;
    g_SeenBySerial = g_ParallelDone.load();
    return true;
}

class CUpdateQueueWorkersTest : public CUpdateQueueTest, public ::testing::WithParamInterface<u32>
{
};
} // namespace

TEST_P(CUpdateQueueWorkersTest, AGroupFinishesBeforeTheNextPriorityStarts)
{
    CFragmentSystemScope fragments(GetParam());
    const i32 parallel_count = 2000;
    for (i32 i = 0; i < parallel_count; ++i)
        m_Queue->AddUpdate(ParallelWork, Make("p", u64(i) << 32), 7, 0, true, i % 2 == 0, 0);
    CQueueTestObject* serial = Make("s");
    m_Queue->AddUpdate(SerialAfterParallel, serial, 8, 0, false, false, 0);
    for (i32 frame = 0; frame < 3; ++frame)
    {
        g_ParallelDone = 0;
        g_SeenBySerial = -1;
        Pass();
        // Anytime entries of priority 7 may still run while 8 runs, but all of them end with the pass.
        EXPECT_GE(g_SeenBySerial.load(), parallel_count / 2);
        EXPECT_EQ(parallel_count, g_ParallelDone.load());
        EXPECT_GE(m_Queue->GetLastThreadCount(), 1);
    }
    // An empty range still returns with nothing queued.
    m_Queue->Execute(3072, 4095, nullptr);
    ReleaseAll();
}

namespace
{
CUpdateQueue* g_TaskQueue = nullptr;
CQueueTestObject* g_QueuedTask = nullptr;
bool AnytimeQueuesTask(CGameObject* object, void* context)
{
    ++static_cast<CQueueTestObject*>(object)->m_Calls;
    // The first anytime entry of the pass queues one parallel task, which must still run in this pass.
    if (g_QueuedTask && g_QueuedTask->GetUpdateHandleCount() == 0 && context)
        g_TaskQueue->AddParallelTask(CountOnly, g_QueuedTask);
    return true;
}
} // namespace

TEST_P(CUpdateQueueWorkersTest, EveryDueParallelEntryRunsOnceWhateverTheWorkerCount)
{
    CFragmentSystemScope fragments(GetParam());
    // More entries per group than an execute queue holds, a mix of frequencies, anytime entries and
    // entries removed before the pass: each live entry runs exactly in its due frames.
    const u32 count = 9000;
    std::vector<CQueueTestObject*> objects;
    for (u32 i = 0; i < count; ++i)
    {
        CQueueTestObject* object = Make("p", u64(i % 7) << 32);
        objects.push_back(object);
        const u8 frequency = u8(i % 3); // 0, 1 every pass, 2 every other frame
        m_Queue->AddUpdate(CountOnly, object, u16(1 + i % 2), 0, true, i % 5 == 0, frequency);
    }
    for (u32 i = 0; i < count; i += 11)
        Release(objects[i]);
    const i32 frames = 4;
    for (i32 frame = 0; frame < frames; ++frame)
        Pass();
    for (u32 i = 0; i < count; ++i)
    {
        i32 expected = 0;
        if (i % 11 != 0)
            expected = i % 3 == 2 ? frames / 2 : frames;
        if (objects[i]->m_Calls.load() != expected)
        {
            ADD_FAILURE() << "entry " << i << " ran " << objects[i]->m_Calls.load() << " times, expected " << expected;
            break;
        }
    }
    ReleaseAll();
}

TEST_P(CUpdateQueueWorkersTest, ATaskQueuedByAnAnytimeEntryRunsInTheSamePass)
{
    CFragmentSystemScope fragments(GetParam());
    g_TaskQueue = m_Queue.get();
    g_QueuedTask = Make("task");
    CQueueTestObject* anytime = Make("anytime");
    m_Queue->AddUpdate(AnytimeQueuesTask, anytime, 5, 0, true, true, 0);
    CQueueTestObject* later = Make("later");
    m_Queue->AddUpdate(CountOnly, later, 9, 0, false, false, 0);
    m_Queue->Commit();
    int context = 0;
    m_Queue->Execute(0, 1023, &context);
    EXPECT_EQ(1, anytime->m_Calls.load());
    EXPECT_EQ(1, later->m_Calls.load());
    EXPECT_EQ(1, g_QueuedTask->m_Calls.load());
    // The task returned true but is an ordinary priority-0 registration now.
    EXPECT_EQ(1u, g_QueuedTask->GetUpdateHandleCount());
    g_QueuedTask = nullptr;
    g_TaskQueue = nullptr;
    ReleaseAll();
}

INSTANTIATE_TEST_SUITE_P(Workers, CUpdateQueueWorkersTest, ::testing::Values(0u, 1u, 2u, 4u, 8u));

namespace
{
std::atomic<i32> g_WorkerJobsRun{0};
void CountCallProxy(u32 hash, void*)
{
    static const u32 s_CallProxy = HashString("CallProxy");
    if (hash == s_CallProxy)
        ++g_WorkerJobsRun;
}
void NoOpFragment(void*, SCpuFragmentContext*)
{
}
// Fills the fragment ring from inside the pass (the workers are halted): two no-op commands.
bool FillsTheRing(CGameObject* object, void*)
{
    ++static_cast<CQueueTestObject*>(object)->m_Calls;
    for (u32 i = 0; i < 2; ++i)
        EXPECT_EQ(0u, CpuFragmentRunProgram(HashString("test_noop"), nullptr, 0));
    return true;
}
} // namespace

TEST_F(CUpdateQueueTest, WorkerJobsAreQueuedOnlyForGroupsWithEnoughParallelEntries)
{
    CFragmentSystemScope fragments(8);
    g_WorkerJobsRun = 0;
    CpuFragmentSetBeginCallback(CountCallProxy, nullptr);
    struct SCase
    {
        u32 m_Parallel;
        u32 m_Serial;
        i32 m_MinJobs;
        i32 m_MaxJobs;
        const char* m_pWhy;
    };
    const SCase cases[] = {
        {0, 0, 0, 0, "an empty band wakes nobody"},
        {0, 50, 0, 0, "serial entries run on the calling thread only"},
        {5, 5, 0, 0, "a handful of parallel entries is not worth a worker"},
        {16, 0, 1, 2, "sixteen parallel entries can use two helpers at most"},
        {400, 0, 1, 7, "many parallel entries use the workers, never more than there are"},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.m_pWhy);
        for (u32 i = 0; i < c.m_Parallel; ++i)
            m_Queue->AddUpdate(CountOnly, Make("p"), 3, 0, true, false, 0);
        for (u32 i = 0; i < c.m_Serial; ++i)
            m_Queue->AddUpdate(CountOnly, Make("s"), 4, 0, false, false, 0);
        Pass();
        for (const auto& object : m_Objects)
            EXPECT_EQ(1, object->m_Calls.load()) << object->m_Label;
        ReleaseAll();
        // The queue's destruction waits for every job it queued (run, or started and left).
        m_Queue = std::make_unique<CUpdateQueue>();
        m_Objects.clear();
        const i32 jobs = g_WorkerJobsRun.exchange(0);
        EXPECT_GE(jobs, c.m_MinJobs);
        EXPECT_LE(jobs, c.m_MaxJobs);
    }
    CpuFragmentSetBeginCallback(nullptr, nullptr);
}

TEST_F(CUpdateQueueTest, APassNeverJoinsItsOwnJobWhenAFullRingMakesItHelp)
{
    // Three workers, all halted, and a ring of three commands: the first group's job stays queued, a
    // serial entry fills the ring, and the next group's job finds it full. The pass thread then runs the
    // oldest command itself, which is its own pass's job: it must leave at once instead of waiting for
    // the end of the pass.
    SCpuFragmentCreateParams params;
    CpuFragmentInitCreateParams(&params);
    params.m_NumThreads = 3;
    params.m_QueueSize = 4;
    SCpuFragmentSystem* system = nullptr;
    ASSERT_EQ(E_CPU_FRAGMENT_RESULT_OK, CpuFragmentCreateSystem(&params, &system));
    ASSERT_EQ(0u, CpuFragmentRegisterFragment(TestCallProxy, "CallProxy"));
    ASSERT_EQ(0u, CpuFragmentRegisterFragment(NoOpFragment, "test_noop"));
    CpuFragmentEnableCpus(system, 0, true);

    for (u32 i = 0; i < 8; ++i)
        m_Queue->AddUpdate(CountOnly, Make("first"), 1, 0, true, false, 0);
    CQueueTestObject* filler = Make("filler");
    m_Queue->AddUpdate(FillsTheRing, filler, 2, 0, false, false, 0);
    for (u32 i = 0; i < 16; ++i)
        m_Queue->AddUpdate(CountOnly, Make("second"), 3, 0, true, false, 0);
    Pass();
    for (const auto& object : m_Objects)
        EXPECT_EQ(1, object->m_Calls.load()) << object->m_Label;

    CpuFragmentEnableCpus(system, ~u64(0), true);
    ReleaseAll();
    m_Queue = std::make_unique<CUpdateQueue>(); // the old one waits for the jobs still queued
    m_Objects.clear();
    CpuFragmentDestroySystem(system);
}

// ---- Lock-free queue ----------------------------------------------------------------------------------

TEST(LockFreeQueueTest, HoldsSixThousandPointersInOrder)
{
    std::unique_ptr<CLockFreeQueue> queue = std::make_unique<CLockFreeQueue>();
    EXPECT_TRUE(queue->Empty());
    for (uintptr_t i = 1; i <= CLockFreeQueue::CAPACITY; ++i)
        ASSERT_TRUE(queue->Push(reinterpret_cast<void*>(i)));
    EXPECT_FALSE(queue->Push(reinterpret_cast<void*>(uintptr_t(9999)))) << "the dummy node is never handed out";
    for (uintptr_t i = 1; i <= CLockFreeQueue::CAPACITY; ++i)
    {
        void* value = nullptr;
        ASSERT_TRUE(queue->Pop(&value));
        ASSERT_EQ(i, reinterpret_cast<uintptr_t>(value));
    }
    void* value = nullptr;
    EXPECT_FALSE(queue->Pop(&value));
    EXPECT_TRUE(queue->Empty());
}

TEST(LockFreeQueueTest, ManyProducersAndConsumersLoseNothing)
{
    std::unique_ptr<CLockFreeQueue> queue = std::make_unique<CLockFreeQueue>();
    const u32 per_thread = 20000;
    std::atomic<u64> sum{0};
    std::atomic<u32> popped{0};
    std::vector<std::thread> threads;
    for (u32 t = 0; t < 3; ++t)
        threads.emplace_back([&, t] {
            for (u32 i = 1; i <= per_thread; ++i)
                while (!queue->Push(reinterpret_cast<void*>(uintptr_t(t * per_thread + i))))
                    std::this_thread::yield();
        });
    for (u32 t = 0; t < 3; ++t)
        threads.emplace_back([&] {
            while (popped.load() < 3 * per_thread)
            {
                void* value = nullptr;
                if (queue->Pop(&value))
                {
                    sum += reinterpret_cast<uintptr_t>(value);
                    ++popped;
                }
                else
                    std::this_thread::yield();
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    const u64 n = 3ull * per_thread;
    EXPECT_EQ(n * (n + 1) / 2, sum.load());
}
