// The kesta program: KestaMain on the Linux platform.
#include "kesta/kesta_program.h"
#include "platform/linux_platform.h"

int main(int argc, char** argv) { return tarvo::RunLinuxProgram("KESTA", argc, argv, tarvo::KestaMain); }
