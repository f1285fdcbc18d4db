// Program entry of VordaleKwy: brings up the core services and shuts them down in order.
#include <cstdio>

#include "libs/corelibs/log.h"

int main(int argc, char** argv)
{
    (void)argc;
    (void)argv;
    SLogInitParams log_params;
    LogInit(log_params);
    VD_LOG_INFO("VORDALE", "VordaleKwy starting");
    LogShutdown();
    return 0;
}
