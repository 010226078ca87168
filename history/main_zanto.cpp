// The zanto program: ZantoMain on the Linux platform.
#include "history/zanto_program.h"
#include "platform/linux_platform.h"

int main(int argc, char** argv) { return tarvo::RunLinuxProgram("ZANTO", argc, argv, tarvo::ZantoMain); }
