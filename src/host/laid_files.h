// Files laid in memory for reading, read-only, guarded against being cut short while
// they lie there, by the calls of the system-call table.
//
// A mapped file that another program cuts short makes every later access beyond its
// new end raise SIGBUS, which would end the run half-way. While a file lies here, a
// SIGBUS in its pages puts a page of zeros in place of the lost one and notes the cut,
// and the access goes on; the caller asks whether the file was cut before it trusts
// what it read. A SIGBUS anywhere else ends the process as it would without the guard.
#pragma once

#include <cstddef>

#include "posix/system_calls.h"

namespace kestrune {

// The file's first `length` bytes (more than 0) in memory, followed by at least a
// page of zeros; nullptr when they cannot be had. The first file laid sets up the
// guard with the calls it is given, which the guard uses from then on.
const void* lay_file(const HostCalls& calls, int fd, std::size_t length);
// Whether bytes of the laid file were lost since it was laid.
bool laid_file_cut(const void* view);
// Gives the memory of a laid file back.
int unlay_file(const HostCalls& calls, const void* view, std::size_t length);

}  // namespace kestrune
