// One running copy of the client per user: the first copy listens on a Unix
// socket in a folder only its user can enter; a second start hands its link
// (or torrent path) to that copy and ends instead of opening a second
// window.
//
// The folder is $XDG_RUNTIME_DIR/vidmora, or without that variable
// $TMPDIR/vidmora-<uid> ($TMPDIR defaults to /tmp). It is made with mode
// 0700 and used only when it is a real folder (not a link) of this user that
// no group or other user can enter; anything else (a folder another user
// made first, for one) means no hand-over at all: every start opens its own
// window. Both ends also check the other's user (SO_PEERCRED): the running
// copy takes links only from its own user, and a second start hands its link
// only to a listener of its own user.
//
// Thread contract: UI thread only; the listener is watched by the loop.
#pragma once

#include <sys/types.h>

#include <functional>
#include <memory>
#include <string>

#include "base/unique_fd.h"
#include "platform/event_loop.h"

namespace vidmora::app {

// The socket's path for this user; empty when its folder is not private.
std::string SingleInstanceSocketPath();

// Makes `folder` (mode 0700) when missing; true when it is then a folder
// owned by this user, not a link, that no group or other user can enter.
bool MakePrivateFolder(const std::string& folder);

// A hand-over message is the link's bytes, nothing else; one longer than
// this is no link a user pasted and is dropped.
inline constexpr std::size_t kMaxHandedLinkBytes = 64 * 1024;

// Whether a hand-over of `bytes` from a process of `peer_uid` is taken, and
// the link it carries (the running copy's side of the check).
bool AcceptHandedLink(uid_t peer_uid, const std::string& bytes, std::string& link);

// Hands `link` (may be empty: the running copy is only asked to show itself)
// to a running copy of this user; false when none listens, when the path is
// empty, or when the listener belongs to another user.
bool HandToRunningCopy(const std::string& link, const std::string& socket_path = SingleInstanceSocketPath());

class SingleInstance {
public:
    // Starts listening; nothing when another copy listens already or the
    // path is empty. A socket file left by a copy that crashed is replaced.
    static std::unique_ptr<SingleInstance> Claim(platform::EventLoop& loop,
                                                 std::function<void(const std::string& link)> on_link,
                                                 const std::string& socket_path = SingleInstanceSocketPath());
    SingleInstance(platform::EventLoop& loop, UniqueFd listener, std::string socket_path,
                   std::function<void(const std::string&)> on_link);
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;
    // Removes the socket file (when it is still this copy's) and the folder
    // when that is empty.
    ~SingleInstance();

private:
    void Accept();

    platform::EventLoop* loop_;
    UniqueFd listener_;
    std::string socket_path_;
    ino_t socket_inode_ = 0;
    std::function<void(const std::string&)> on_link_;
    platform::WatchId watch_ = 0;
};

}  // namespace vidmora::app
