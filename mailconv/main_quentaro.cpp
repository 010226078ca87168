// The quentaro program: QuentaroMain on the Linux platform.
#include "mailconv/quentaro_program.h"
#include "platform/linux_platform.h"

int main(int argc, char** argv) { return tarvo::RunLinuxProgram("QUENTARO", argc, argv, tarvo::QuentaroMain); }
