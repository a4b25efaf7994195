// Who holds a whole-file lock (flock) on an open file or folder, as the kernel's
// list of locks (/proc/locks) and the holder's /proc entry tell: so that a run waiting
// for an area's folder can say whether another kestrune run or another program holds it.
#pragma once

#include "platform/platform.h"
#include "posix/system_calls.h"

namespace kestrune {

// The holder of a flock on the file open as `fd` other than this process; not known
// (process 0) where /proc does not tell.
FolderHolder flock_holder_of(const HostCalls& calls, int fd);

}  // namespace kestrune
