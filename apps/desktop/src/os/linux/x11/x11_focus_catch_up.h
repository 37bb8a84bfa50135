#pragma once
// Waiting until the program with the input focus has handled the keys sent to it, before the
// keys change meaning: a program looks a key up in the map as it is when it gets to the event,
// however late that is. One that answers the window manager's ping has read every earlier
// event when it answers one we send; of any other only a generous wait is sure enough.

struct _XDisplay;

namespace velloran::os::linux_os {

// Call once the keys are sent (after a round trip). The connection must read no events of its
// own elsewhere: the ones queued meanwhile are dropped.
void wait_for_focus_to_catch_up(_XDisplay* display);

}  // namespace velloran::os::linux_os
