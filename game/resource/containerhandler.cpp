// The runtime-container handler's job state.
#include "game/resource/containerhandler.h"

#include "libs/corelibs/thread.h"

CResourceLoaderRuntimeContainerHandler::~CResourceLoaderRuntimeContainerHandler()
{
    WaitForJob();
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
