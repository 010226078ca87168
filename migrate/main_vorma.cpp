// The vorma program: VormaMain on the Linux platform.
#include "migrate/vorma_program.h"
#include "platform/linux_platform.h"

int main(int argc, char** argv) { return tarvo::RunLinuxProgram("VORMA", argc, argv, tarvo::VormaMain); }
