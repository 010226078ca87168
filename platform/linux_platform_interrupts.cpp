/*
 * Forwards both interrupt calls to free functions; a LinuxPlatform object holds no interrupt state
 * itself.
 */
#include "platform/interrupts.h"
#include "platform/linux_platform_impl.h"

namespace tarvo {

void LinuxPlatform::HoldInterrupts(bool hold) { HoldProcessInterrupts(hold); }
int LinuxPlatform::TakeInterrupt() { return TakeProcessInterrupt(); }

}  // namespace tarvo
