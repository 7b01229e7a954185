// Opening a web address or a file with the desktop's preferred program
// (`xdg-open`), the way the Windows shell's "open" verb does.
//
// Thread contract: any thread; the call does not wait for the program.
#pragma once

#include <string>
#include <vector>

namespace vidmora::platform {

// The argv (after the program) for a target given as a GBK text. A target
// that begins with "-" is written as "./…" so that the opener cannot read it
// as one of its options. Exposed for tests.
std::vector<std::string> ShellOpenArguments(const std::string& gbk_target);

// Starts `xdg-open` on the target, detached. False when the target is empty,
// xdg-open is not installed or could not be started.
bool ShellOpen(const std::string& gbk_target);

}  // namespace vidmora::platform
