// The one way from any thread to the UI thread: `PostToUi(owner, closure)`
// queues the closure on the UI loop, and the closure runs there, after
// everything queued before it, only if its owner is still there at that
// moment. Workers, window messages and the toolkit's posted events all go
// this way.
//
// An owner (a window, a session, the server link, a worker's current job)
// holds a `Lifetime`; what works for it on other threads holds only a
// `Lifetime::Weak`, a token that can tell whether that lifetime has ended but
// keeps nothing alive. Destroying the Lifetime ends it: every closure posted
// for it, queued already or posted later, is dropped unrun. `Renew` ends the
// tokens handed out so far and starts a fresh one for the same owner: a
// worker of which only the latest job counts renews its Lifetime for every
// job, so a superseded job's results are dropped like those of an owner that
// is gone.
//
// Thread contract. A `Lifetime` is made, renewed and destroyed on the UI
// thread; `Token` may be called from any thread while the Lifetime exists. A
// `Weak` may be copied, kept and asked on any thread; its answer is exact on
// the UI thread and a hint elsewhere (the owner may end right after it). The
// decision to run a closure is taken on the UI thread, just before it would
// run, so a closure never runs after its owner's Lifetime ended there.
// `PostToUi` may be called from any thread and never waits; it answers false
// when the closure is already known to be dropped (the owner is gone, or no
// UI loop exists). A closure is freed on the thread that runs or drops it,
// so it may own what it captures, but it must not own the owner.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

namespace vidmora::platform {

class Lifetime {
 public:
  class Weak {
   public:
    // Tied to nothing: never alive.
    Weak() = default;
    // Whether the lifetime this token was taken from has not ended (nor been
    // renewed) since.
    bool Alive() const { return state_ && state_->current.load() == generation_; }

   private:
    friend class Lifetime;
    struct State {
      // The generation whose tokens are alive; 0 once the Lifetime is gone.
      std::atomic<std::uint64_t> current{1};
    };
    Weak(std::shared_ptr<const State> state, std::uint64_t generation)
        : state_(std::move(state)), generation_(generation) {}
    std::shared_ptr<const State> state_;
    std::uint64_t generation_ = 0;
  };

  Lifetime() : state_(std::make_shared<Weak::State>()) {}
  ~Lifetime() { state_->current.store(0); }
  Lifetime(const Lifetime&) = delete;
  Lifetime& operator=(const Lifetime&) = delete;

  // A token of the lifetime as it is now.
  Weak Token() const { return Weak(state_, state_->current.load()); }
  // Ends every token handed out so far and answers one of the new generation.
  Weak Renew() { return Weak(state_, state_->current.fetch_add(1) + 1); }

 private:
  std::shared_ptr<Weak::State> state_;
};

// Queues `closure` for the UI thread, where it runs only if `owner` is still
// alive then. Any thread; never waits.
bool PostToUi(const Lifetime::Weak& owner, std::function<void()> closure);

}  // namespace vidmora::platform
