// VordaleKwy: the game program.
#include "application/application.h"

int main(int argc, char** argv)
{
    return ProgramEntry(argc, argv);
}
