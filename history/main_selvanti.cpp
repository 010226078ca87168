// The selvanti program: SelvantiMain on the Linux platform.
#include "history/selvanti_program.h"
#include "platform/linux_platform.h"

int main(int argc, char** argv) { return tarvo::RunLinuxProgram("SELVANTI", argc, argv, tarvo::SelvantiMain); }
