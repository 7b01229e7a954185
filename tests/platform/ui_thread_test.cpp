// The one way to the UI thread: a closure posted for an owner runs on the UI
// thread while the owner lives, and is dropped (and freed) once it is gone
// or has renewed its lifetime, whenever that happens.

#include "platform/ui_thread.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <thread>

#include "platform/event_loop.h"

namespace vidmora::platform {
namespace {

TEST(LifetimeTokens, EndWithTheirLifetimeOrItsRenewal) {
  EXPECT_FALSE(Lifetime::Weak().Alive()) << "a token of nothing";
  Lifetime::Weak before, copy, renewed, after;
  {
    Lifetime owner;
    before = owner.Token();
    copy = before;
    EXPECT_TRUE(before.Alive());
    renewed = owner.Renew();
    EXPECT_FALSE(before.Alive());
    EXPECT_FALSE(copy.Alive()) << "copies share their token's fate";
    EXPECT_TRUE(renewed.Alive());
    after = owner.Token();
    EXPECT_TRUE(after.Alive()) << "a token taken after a renewal belongs to it";
  }
  EXPECT_FALSE(renewed.Alive());
  EXPECT_FALSE(after.Alive());
}

// What happens to the owner between the post (from a worker thread) and the
// UI loop's next turn.
enum class Fate {
  kOwnerStays,
  kOwnerGoesWhileQueued,
  kOwnerRenewsWhileQueued,
  kOwnerGoneBeforePosting,
  kLoopEndsWhileQueued,
  kNoLoop,
};

TEST(PostToUi, RunsAClosureOnTheUiThreadOnlyWhileItsOwnerLives) {
  struct Case {
    Fate fate;
    bool accepted;  // what PostToUi answers
    bool runs;
  };
  const Case cases[] = {
      {Fate::kOwnerStays, true, true},
      {Fate::kOwnerGoesWhileQueued, true, false},
      {Fate::kOwnerRenewsWhileQueued, true, false},
      {Fate::kOwnerGoneBeforePosting, false, false},
      {Fate::kLoopEndsWhileQueued, true, false},
      {Fate::kNoLoop, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.fate));
    std::optional<EventLoop> loop;
    if (c.fate != Fate::kNoLoop) loop.emplace();
    auto owner = std::make_unique<Lifetime>();
    const Lifetime::Weak token = owner->Token();
    if (c.fate == Fate::kOwnerGoneBeforePosting) owner.reset();

    // The closure owns a payload, so that its freeing can be seen.
    auto payload = std::make_shared<int>(7);
    const std::weak_ptr<int> watch = payload;
    bool ran = false;
    bool on_loop_thread = false;
    bool accepted = false;
    std::thread worker([&, payload = std::move(payload)]() mutable {
      accepted = PostToUi(token, [&, payload = std::move(payload)] {
        ran = *payload == 7;
        on_loop_thread = loop && loop->IsLoopThread();
      });
    });
    worker.join();
    EXPECT_EQ(accepted, c.accepted);
    if (c.accepted) {
      EXPECT_FALSE(watch.expired()) << "the queued closure holds its payload";
    }

    if (c.fate == Fate::kOwnerGoesWhileQueued) owner.reset();
    if (c.fate == Fate::kOwnerRenewsWhileQueued) owner->Renew();
    if (c.fate == Fate::kLoopEndsWhileQueued) loop.reset();
    if (loop) loop->ProcessPending();

    EXPECT_EQ(ran, c.runs);
    EXPECT_EQ(on_loop_thread, c.runs);
    EXPECT_TRUE(watch.expired()) << "run or dropped, the closure is freed";
  }
}

TEST(PostToUi, ClosuresOfLiveAndEndedOwnersKeepTheOrderOfTheLiveOnes) {
  EventLoop loop;
  Lifetime stays;
  auto goes = std::make_unique<Lifetime>();
  std::vector<int> order;
  std::thread worker([&, a = stays.Token(), b = goes->Token()] {
    PostToUi(a, [&] { order.push_back(1); });
    PostToUi(b, [&] { order.push_back(2); });
    PostToUi(a, [&] { order.push_back(3); });
    PostToUi(b, [&] { order.push_back(4); });
  });
  worker.join();
  goes.reset();
  loop.ProcessPending();
  EXPECT_EQ(order, (std::vector<int>{1, 3}));
}

TEST(PostToUi, AClosureMayEndItsOwnOwnerAndTheRestOfItsClosuresAreDropped) {
  // The notice popup's close button: the closure that closes the popup ends
  // the popup's lifetime, and what was queued for it after that goes too.
  EventLoop loop;
  auto owner = std::make_unique<Lifetime>();
  int ran = 0;
  PostToUi(owner->Token(), [&] {
    ++ran;
    owner.reset();
  });
  PostToUi(owner->Token(), [&] { ++ran; });
  loop.ProcessPending();
  EXPECT_EQ(ran, 1);
}

}  // namespace
}  // namespace vidmora::platform
