// Files removed when the process ends without running its destructors: by
// SIGTERM, SIGINT or SIGHUP (`kill`, `timeout`, Ctrl-C, a closed terminal)
// or by exit(). The client's private player copy is such a file; without
// this, every client ended so would leave 3.7 MB in the temporary folder.
// SIGKILL cannot be caught: a copy then stays.
//
// A signal whose handling the program has already set (a handler of its own,
// or SIGHUP ignored under nohup) is left as it is. After removing the files
// the handler ends the process by the same signal, as if it were not there.
//
// Thread contract: both functions may be called from any thread. The signal
// handler may interrupt them at any point; it removes every file whose
// registration is complete. A child between fork and exec removes nothing.
#pragma once

#include <string>

namespace vidmora {

// False when the path is too long or every slot is taken (the file is then
// only removed by its owner).
bool RemoveAtTermination(const std::string& path);
// The owner removed the file itself (or keeps it on purpose).
void ForgetAtTermination(const std::string& path);

}  // namespace vidmora
