// What became of the private-profile writes: a caller that must tell its user
// whether settings were saved asks here, since a write's BOOL result alone
// does not say why it failed.
#pragma once

#include <string>
#include <vector>

namespace Win32Profile {

struct WriteFailure {
    std::string path;   // the file that was not written
    std::string reason; // why, as a sentence part ("Permission denied", "the file is read-only")
};

// The writes that failed since the last call, oldest first; empties the list.
std::vector<WriteFailure> TakeWriteFailures();

} // namespace Win32Profile
