// Program entry of VordaleKwy: brings up the core services in order and shuts them down in reverse.
#include "libs/corelibs/log.h"
#include "libs/corelibs/thread.h"

int main(int argc, char** argv)
{
    (void)argc;
    (void)argv;
    SLogInitParams log_params;
    LogInit(log_params);
    ThreadAttachCurrent("MainThread");
    VD_LOG_INFO("VORDALE", "VordaleKwy starting");

    ThreadDetachCurrent();
    LogShutdown();
    return 0;
}
