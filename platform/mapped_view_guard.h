// The SIGBUS guard of mapped file views.
//
// Reading a page of a shared file mapping that lies past the file's end
// (another program cut the file shorter under the view) raises SIGBUS,
// which would end the process. While a view is guarded, such a fault inside
// it maps a zero page over the faulting page instead and marks the view, so
// the read goes on with zeros and the owner of the view, asking
// ViewFaulted, treats everything read from it as a failed read. A SIGBUS
// anywhere else keeps its usual effect.
#pragma once

#include <cstddef>

namespace tarvo {

// Guards [begin, begin + size); the guard's slot, or -1 when every slot is
// taken or the handler cannot be set (the view is not to be used then).
int GuardView(char* begin, size_t size);
// True when a fault in the slot's view has been taken since GuardView.
bool ViewFaulted(int slot);
// Ends the guard (before the view is unmapped).
void UnguardView(int slot);

}  // namespace tarvo
