#include "platform/ui_thread.h"

#include "platform/event_loop.h"

namespace vidmora::platform {

bool PostToUi(const Lifetime::Weak& owner, std::function<void()> closure) {
  if (!owner.Alive()) return false;
  // Asked again on the UI thread: the owner may end while the closure waits.
  return detail::PostToProgramLoop([owner, closure = std::move(closure)] {
    if (owner.Alive()) closure();
  });
}

}  // namespace vidmora::platform
