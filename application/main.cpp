// VordaleKwy: the game program.
#include "application/application.h"
#include "application/vordalegame.h"

int main(int argc, char** argv)
{
    VordaleGameInstallHooks();
    return ProgramEntry(argc, argv);
}
