// Test hooks of the private-profile functions.
#pragma once

#include <cstddef>

namespace Win32Testing {

// Makes the next profile write stop after the given number of bytes of the
// new file, as if the process had ended there: the write reports failure and
// the file keeps its old content.
void FailNextProfileWriteAfter(size_t bytes);
// The same for the write that follows the next `writes` profile writes,
// which go ahead as ever; bytes SIZE_MAX disarms it.
void FailProfileWriteAfter(size_t writes, size_t bytes);

// Makes the file times the profile functions see tick in steps of the given
// nanoseconds (below a second), as on a file system with a coarse clock;
// 0 or 1 restores the times as they are.
void SetFileTimeStep(long long nanoseconds);

// The largest file the profile functions read (bytes); larger files are read
// up to it and are never rewritten. 0 restores the built-in limit.
void SetProfileFileSizeLimit(size_t bytes);
size_t GetProfileFileSizeLimit();

} // namespace Win32Testing
