// Every program of the tree calls this once at the start of main. A write to
// a pipe or socket whose reader has gone (a player that died, a client that
// closed its connection, output piped into `head`) must fail with EPIPE, not
// end the program by SIGPIPE. A signal's handling belongs to the whole process, so it is set
// by the program, not by the object that happens to write.
#pragma once

#include <csignal>

namespace vidmora {

inline void IgnoreBrokenPipes() { std::signal(SIGPIPE, SIG_IGN); }

}  // namespace vidmora
