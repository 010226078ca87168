// The interrupt signals SIGINT, SIGTERM and SIGHUP, for the whole process.
//
// Outside a hold they end the process as before: on a terminal the
// terminal is restored first and the status is 128 + the signal's number;
// otherwise the signal's own default action ends it. While held (a program
// in the middle of something it must finish or undo) one that arrives is
// only noted; the program takes it at a safe point, puts things right and
// ends with 128 + its number. A signal the process was started with
// ignored (nohup, a background job) stays ignored.
#pragma once

namespace tarvo {

// Restores the terminal before an interrupt ends the process. restore must
// be safe to call from a signal handler.
void SetInterruptTerminalRestore(void (*restore)());
void HoldProcessInterrupts(bool hold);
// The signal noted during the hold, or 0; forgotten once taken.
int TakeProcessInterrupt();

}  // namespace tarvo
