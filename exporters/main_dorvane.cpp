// The dorvane program: DorvaneMain on the Linux platform.
#include "exporters/exporter_program.h"
#include "platform/linux_platform.h"

int main(int argc, char** argv) { return tarvo::RunLinuxProgram("DORVANE", argc, argv, tarvo::DorvaneMain); }
