// What the platform needs of a terminal: telling one apart, reading one key
// in raw mode, and putting the terminal back on every way out.
#pragma once

namespace tarvo {

bool IsTerminal(int fd);

// Makes the interrupts (platform/interrupts.h: SIGINT, SIGTERM, SIGHUP)
// restore the terminal (cursor shown, scrolling region lifted, keyboard
// mode back) and end the process with 130, 143 and 129.
void InstallTerminalSignalHandlers();

// Reads one key from the terminal fd in raw mode (no echo, no line
// buffering; Ctrl-C still interrupts). The byte, or -1 at end of input.
int ReadRawKey(int fd);

// Reads one byte of fd; -1 when it is closed or at its end.
int ReadByte(int fd);

}  // namespace tarvo
