// The road manager's creator for the game system manager, which also tells the game of the manager.
#include "game/roads/roadsystem.h"

#include "components/gamesystem/gamesystemmanager.h"
#include "game/roads/roadmanager.h"

namespace
{
RoadManagerInstallFunc s_Install = nullptr;

class CRoadManagerCreator : public CAppSystemCreator<CRoadManager>
{
public:
    CRoadManagerCreator(const char* name, RoadManagerInstallFunc install)
        : CAppSystemCreator<CRoadManager>(name), m_Install(install)
    {
    }

    Base::IAppSystem* Create() override
    {
        Base::IAppSystem* system = CAppSystemCreator<CRoadManager>::Create();
        if (system && m_Install)
            m_Install(static_cast<CRoadManager*>(system));
        return system;
    }

    void Destroy(Base::IAppSystem* system) override
    {
        if (system && m_Install)
            m_Install(nullptr);
        CAppSystemCreator<CRoadManager>::Destroy(system);
    }

private:
    RoadManagerInstallFunc m_Install;
};
} // namespace

void RoadsRegisterSystem(RoadManagerInstallFunc install)
{
    s_Install = install;
    GameSystemSetCreatorFactory("CRoadManager", [](const char* name) -> Base::IAppSystemCreator* {
        return new CRoadManagerCreator(name, s_Install);
    });
}
