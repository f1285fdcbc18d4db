// The runtime-container handler: worker job, post-creation pass and completion.
#include "game/resource/containerhandler.h"

#include <cstring>

#include "game/resource/resourcecontainer.h"
#include "game/resource/resourceloader.h"
#include "game/resource/resourceloadermanager.h"
#include "libs/corelibs/base/thread.h"
#include "libs/corelibs/base/timer.h"
#include "libs/corelibs/base/assert.h"
#include "libs/corelibs/memory/memory.h"
#include "libs/profile/profiler.h"
#include "libs/profile/profilezone.h"

CResourceLoaderRuntimeContainerHandler::~CResourceLoaderRuntimeContainerHandler()
{
    WaitForJob();
}

void CResourceLoaderRuntimeContainerHandler::Start(CResourceLoader* loader, SResourceLoadRequest* request,
                                                   SResourceLoadRequest* outer,
                                                   std::unique_ptr<IRuntimeContainerObjectLoader> object_loader)
{
    [[maybe_unused]] const u8* data = request->m_Data;
    VD_ASSERT_TEXT(request->m_DataSize >= 4 && std::memcmp(data, "RTPC", 4) == 0, "IsRuntimeContainer(data)");
    // Objects are made for a location: its object loader needs the location's identifier.
    [[maybe_unused]] const CLocation* owner_location =
        loader ? dynamic_cast<const CLocation*>(loader->GetOwner()) : nullptr;
    VD_ASSERT(owner_location);
    m_Name = request->m_Name ? request->m_Name : "";
    m_Request = outer ? outer : request;
    m_Data.assign(request->m_Data, request->m_Data + request->m_DataSize);
    m_ObjectLoader = std::move(object_loader);
    m_Cancel.store(false);
    m_Completion.store(1);
    m_State.store(E_NOT_STARTED);
    m_NextChild = 0;
    m_ChildCount = m_ObjectLoader ? m_ObjectLoader->Open(m_Data.data(), m_Data.size()) : 0;
    m_Request->m_State = ECreating; // the loader's FinishCreated waits for the handler
}

void CResourceLoaderRuntimeContainerHandler::SetResourceCache(SResourceCache* cache)
{
    if (m_ObjectLoader)
        m_ObjectLoader->SetResourceCache(cache);
}

void CResourceLoaderRuntimeContainerHandler::RunJob(void* argument)
{
    CResourceLoaderRuntimeContainerHandler* handler = static_cast<CResourceLoaderRuntimeContainerHandler*>(argument);
    MemoryScopePush(25);
    CProfilerZone zone(__FILE__, __LINE__, handler->m_Name.c_str());
    while (handler->m_NextChild < handler->m_ChildCount)
    {
        handler->m_ObjectLoader->OnLoaded(handler->m_NextChild++, handler->m_Cancel);
        if (handler->m_Cancel.load())
            break;
    }
    handler->m_JobEndStamp = TimerGetTicks();
    handler->m_State.store(E_POST_CREATION);
    if (handler->m_Request)
        handler->m_Request->m_State = ECreated;
    MemoryScopePop();
    handler->EndJob();
}

void CResourceLoaderRuntimeContainerHandler::Update(u32 budget_us)
{
    VD_PROFILE_SCOPE("CResourceLoaderRuntimeContainerHandler_Update");
    const u32 state = m_State.load();
    if (state == E_NOT_STARTED)
    {
        m_State.store(E_JOB_RUNNING);
        m_JobBeginStamp = TimerGetTicks();
        BeginJob();
        if (!m_ObjectLoader)
        {
            RunJob(this);
            return;
        }
        CResourceLoaderManager* manager = CResourceLoaderManager::Instance();
        if (manager)
            manager->RunJob(&CResourceLoaderRuntimeContainerHandler::RunJob, this);
        else
            RunJob(this);
        return;
    }
    if (state == E_POST_CREATION)
    {
        if (m_ObjectLoader)
            m_ObjectLoader->OnAllLoaded(budget_us);
        if (!m_ObjectLoader || m_ObjectLoader->IsAllLoaded())
            Finish();
    }
}

void CResourceLoaderRuntimeContainerHandler::Finish()
{
    if (m_Request)
        m_Request->m_State = ECreated;
    m_ObjectLoader.reset();
    m_Data.clear();
    m_NextChild = m_ChildCount = 0;
    m_State.store(E_FINISHED);
}

void CResourceLoaderRuntimeContainerHandler::BeginJob()
{
    m_Completion.store(0);
    m_JobRunning.store(true);
}

void CResourceLoaderRuntimeContainerHandler::EndJob()
{
    m_JobRunning.store(false);
    m_Completion.store(1);
}

void CResourceLoaderRuntimeContainerHandler::WaitForJob() const
{
    while (m_JobRunning.load() || m_Completion.load() == 0)
        ThreadYield();
}
