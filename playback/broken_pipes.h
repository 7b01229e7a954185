// Every program that runs the player calls this once at the start of main.
// The client writes commands to the player's standard input; a write to the
// pipe of a player that has died must fail with EPIPE, not end the program
// by SIGPIPE. A signal's handling belongs to the whole process, so it is set
// by the program, not by the object that happens to write.
#pragma once

#include <csignal>

namespace vidmora {

inline void IgnoreBrokenPipes() { std::signal(SIGPIPE, SIG_IGN); }

}  // namespace vidmora
