// Tests of a request queue claimed for batch processing: what a claim holds, ranges run by batches,
// requests queued or aborted while the claim is open, and Step standing aside meanwhile.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "components/physics/physicssystem.h"
#include "libs/testsupport/assertrecorder.h"

namespace
{
class CCountingRequest : public CPhysicsQueuedRequest
{
public:
    CCountingRequest() : CPhysicsQueuedRequest("counting") {}
    void Execute() override
    {
        ++m_Runs;
        m_State = E_STATE_DONE;
    }
    i32 m_Runs = 0;
};

TEST(PhysicsRequestQueue, ClaimedRangesRunOnceAndTheClaimIsDroppedAtItsEnd)
{
    CPhysicsRequestQueue queue;
    std::vector<std::unique_ptr<CCountingRequest>> requests(45);
    for (std::unique_ptr<CCountingRequest>& request : requests)
    {
        request = std::make_unique<CCountingRequest>();
        queue.AddRequest(request.get());
    }
    ASSERT_TRUE(queue.BeginProcessing());
    EXPECT_FALSE(queue.BeginProcessing()) << "one claim at a time";
    EXPECT_EQ(45u, queue.GetProcessingCount());

    CCountingRequest late, aborted_late;
    queue.AddRequest(&late);
    queue.AddRequest(&aborted_late);
    queue.AbortRequest(requests[3].get());
    EXPECT_TRUE(requests[3]->IsInProgress()) << "a claimed request cannot be taken back";
    queue.AbortRequest(&aborted_late);
    EXPECT_EQ(CPhysicsQueuedRequest::E_STATE_ABORTED, aborted_late.GetState());
    queue.Step();
    EXPECT_EQ(0, requests[0]->m_Runs) << "Step stands aside while batches own the queue";

    struct SCase
    {
        u32 m_First;
        u32 m_Last;
        const char* m_pWhy;
    };
    const SCase batches[] = {
        {20, 39, "the second batch"},
        {40, 59, "the last batch is clamped to the claim: 5 requests"},
        {0, 19, "the first batch"},
    };
    for (const SCase& c : batches)
    {
        SCOPED_TRACE(c.m_pWhy);
        queue.ExecuteRange(c.m_First, c.m_Last);
    }
    for (const std::unique_ptr<CCountingRequest>& request : requests)
        EXPECT_EQ(1, request->m_Runs);
    EXPECT_EQ(0, late.m_Runs) << "queued after the claim";
    {
        CAssertRecorder recorder;
        queue.ExecuteRange(45, 64);
#if VD_ASSERTS_ENABLED
        EXPECT_TRUE(recorder.Saw("first < m_PendingRequests.size()"));
#endif
    }
    queue.EndProcessing();
    EXPECT_FALSE(queue.IsProcessing());
    EXPECT_EQ(1u, queue.GetPendingCount());
    queue.Step();
    EXPECT_EQ(1, late.m_Runs) << "the next step runs what came after the claim";
    EXPECT_EQ(0u, queue.GetPendingCount());
    queue.EndProcessing(); // no claim: nothing happens
}
} // namespace
