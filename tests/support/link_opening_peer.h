// The link's opening for stand-ins in tests: the server's side on a stand-in
// server's socket, the user's secret as the client finds it, and a private
// $XDG_CONFIG_HOME so that a test never reads or makes the secret of the
// user running it.
//
// Thread contract: AnswerLinkOpening waits at most its time and may run on
// the stand-in's own thread; PrivateConfigHome changes the environment of
// the whole process and belongs to the test's main thread.
#pragma once

#include <chrono>

#include "protocol/link_secret.h"
#include "tests/support/temp_dir.h"

namespace vidmora::testing {

// Sends a nonce, reads the client's opening and sends the proof made with
// `secret`, whatever the client proved (so a stand-in with another secret
// sends a proof the client must refuse). True when the client proved
// `secret`.
bool AnswerLinkOpening(int fd, const wire::LinkSecret& secret,
                       std::chrono::milliseconds timeout = std::chrono::seconds(5));

// The secret at the default place, made when missing (as the client does).
wire::LinkSecret UserLinkSecret();

// $XDG_CONFIG_HOME points at a new folder while this lives.
class PrivateConfigHome {
public:
    PrivateConfigHome() { variable_.Set(folder_.path()); }
    const std::string& path() const { return folder_.path(); }

private:
    TempDir folder_{"vidmora-config"};
    EnvironmentGuard variable_{"XDG_CONFIG_HOME"};
};

}  // namespace vidmora::testing
