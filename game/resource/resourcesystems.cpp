// The data road's application-system creators.
#include "game/resource/resourcesystems.h"

#include "components/filesystem/fssetup.h"
#include "components/gamesystem/gamesystemmanager.h"
#include "game/resource/resourceloadermanager.h"
#include "game/resource/worldmanager.h"

namespace
{
/// The loader manager keeps its own instance pointer; its creator refuses a second one and hands it the
/// program's file system for the files it reads on their own.
class CResourceLoaderManagerCreator : public Base::IAppSystemCreator
{
public:
    explicit CResourceLoaderManagerCreator(const char* name) : m_Name(name) {}

    Base::IAppSystem* Create() override
    {
        if (CResourceLoaderManager::Instance())
        {
            VD_LOG_ERROR("DEFAULT", "AppSystem %s singleton is already created!!!!", m_Name);
            return nullptr;
        }
        void* block = Base::AppSystemAlloc(sizeof(CResourceLoaderManager));
        if (!block)
            return nullptr;
        CResourceLoaderManager* manager = new (block) CResourceLoaderManager();
        manager->SetVfs(GetVfs());
        return manager;
    }

    void Destroy(Base::IAppSystem* system) override
    {
        if (!system)
            return;
        CResourceLoaderManager* manager = static_cast<CResourceLoaderManager*>(system);
        manager->~CResourceLoaderManager();
        Base::AppSystemFree(manager);
    }

private:
    const char* m_Name;
};
} // namespace

void ResourceRegisterSystems()
{
    GameSystemSetCreatorFactory("CResourceLoaderManager", [](const char* name) -> Base::IAppSystemCreator* {
        return new CResourceLoaderManagerCreator(name);
    });
    GameSystemSetCreatorFactory("CWorldManager", [](const char* name) -> Base::IAppSystemCreator* {
        return new CAppSystemCreator<CWorldManager>(name);
    });
}
