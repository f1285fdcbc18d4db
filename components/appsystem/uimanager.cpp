// The process-wide UI interface pointer.
#include "components/appsystem/uimanager.h"

namespace
{
IUIManager* s_UIManager = nullptr;
}

IUIManager* GetUIManager()
{
    return s_UIManager;
}

void SetUIManager(IUIManager* manager)
{
    s_UIManager = manager;
}
