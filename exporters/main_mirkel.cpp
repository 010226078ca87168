// The mirkel program: MirkelMain on the Linux platform.
#include "exporters/exporter_program.h"
#include "platform/linux_platform.h"

int main(int argc, char** argv) { return tarvo::RunLinuxProgram("MIRKEL", argc, argv, tarvo::MirkelMain); }
