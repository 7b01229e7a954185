// The TCP client against a real server on loopback.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>

#include "platform/event_loop.h"
#include "platform/tcp_client.h"
#include "tests/support/loopback.h"

namespace vidmora::platform {
namespace {

using std::chrono::milliseconds;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Each test gets a fresh loopback peer and a client tied to the event loop; loop_ is declared
// before client_, so it is built first and outlives it.
class TcpTest : public ::testing::Test {
 protected:
  void ConnectClient() {
    std::string error;
    ASSERT_TRUE(client_.Connect("127.0.0.1", peer_.Port(), milliseconds(2000), &error)) << error;
    ASSERT_TRUE(peer_.Accept());
  }
  // Handlers set on the client run only while the loop is pumped here; the answer is whether pred
  // came true within ms.
  template <typename Pred>
  bool PumpUntil(Pred pred, int ms = 3000) {
    return loop_.RunUntil(pred, milliseconds(ms));
  }

  EventLoop loop_;
  vidmora::testing::FakePeer peer_;
  TcpClient client_{loop_};
  // One entry per call of the data handler, so its size counts arrivals, not bytes.
  std::vector<std::string> arrivals_;
};

TEST_F(TcpTest, SendsExactlyTheGivenBytes) {
  ConnectClient();
  EXPECT_TRUE(client_.Connected());
  const std::string hello("vmhome");
  ASSERT_TRUE(client_.Send(hello));
  // The length-taking constructor keeps the NUL; the peer then expects 6 + 3 = 9 bytes.
  ASSERT_TRUE(client_.Send(std::string("a\0b", 3)));
  EXPECT_EQ(peer_.Read(9), hello + std::string("a\0b", 3));
}

TEST_F(TcpTest, SendsFromSeveralThreadsNeverInterleave) {
  ConnectClient();
  // A block that cannot fit in the socket buffer forces each Send to write in several pieces, so
  // any lack of locking between threads would show as mixed letters.
  constexpr std::size_t kBlock = 200000;  // larger than a socket buffer
  std::vector<std::jthread> senders;
  for (char letter : {'a', 'b', 'c', 'd'}) {
    senders.emplace_back([this, letter] { EXPECT_TRUE(client_.Send(std::string(kBlock, letter))); });
  }
  // The peer must read while the senders run, since they block until it drains; clearing the
  // jthreads joins them.
  std::string got = peer_.Read(4 * kBlock);
  senders.clear();
  ASSERT_EQ(got.size(), 4 * kBlock);
  // Each block must be one letter throughout: from block start i the first other byte is the next
  // block's start, e.g. 0 gives 200000, and the last block gives npos.
  for (std::size_t i = 0; i < got.size(); i += kBlock) {
    EXPECT_EQ(got.find_first_not_of(got[i], i), i + kBlock < got.size() ? i + kBlock : std::string::npos)
        << "block at " << i << " was interleaved";
  }
}

TEST_F(TcpTest, EverythingReadableAtOneNotificationIsOneArrival) {
  client_.SetDataHandler([this](std::string bytes) { arrivals_.push_back(std::move(bytes)); });
  ConnectClient();
  // Two messages before the client reads: one arrival.
  ASSERT_TRUE(peer_.Write("first|"));
  ASSERT_TRUE(peer_.Write("second"));
  // The pause lets both writes become readable before the loop first runs, so one read sees them
  // together.
  std::this_thread::sleep_for(milliseconds(50));
  ASSERT_TRUE(PumpUntil([&] { return arrivals_.size() == 1; }));
  // One message in two pieces at different times: two arrivals.
  ASSERT_TRUE(peer_.Write("half"));
  // Waiting for "half" to arrive before writing the rest keeps the two pieces apart.
  ASSERT_TRUE(PumpUntil([&] { return arrivals_.size() == 2; }));
  ASSERT_TRUE(peer_.Write("-other"));
  ASSERT_TRUE(PumpUntil([&] { return arrivals_.size() == 3; }));
  EXPECT_THAT(arrivals_, ElementsAre("first|second", "half", "-other"));
}

TEST_F(TcpTest, LargeArrivalIsReadWhole) {
  client_.SetDataHandler([this](std::string bytes) { arrivals_.push_back(std::move(bytes)); });
  ConnectClient();
  const std::string big(60000, 'x');
  ASSERT_TRUE(peer_.Write(big));
  // The pause lets all 60000 bytes arrive, so a client that stopped after one read would show a
  // short first arrival.
  std::this_thread::sleep_for(milliseconds(50));
  ASSERT_TRUE(PumpUntil([&] { return !arrivals_.empty(); }));
  EXPECT_EQ(arrivals_[0].size(), big.size());
}

TEST_F(TcpTest, ClosedConnectionIsReportedOnceAfterTheLastData) {
  int closed = 0;
  client_.SetDataHandler([this](std::string bytes) { arrivals_.push_back(std::move(bytes)); });
  client_.SetClosedHandler([&] { ++closed; });
  ConnectClient();
  ASSERT_TRUE(peer_.Write("bye"));
  peer_.Close();
  ASSERT_TRUE(PumpUntil([&] { return closed == 1; }));
  EXPECT_THAT(arrivals_, ElementsAre("bye"));
  EXPECT_FALSE(client_.Connected());
  EXPECT_FALSE(client_.Send("late"));
  // Pumping 50 ms more with a predicate that never holds gives the client room to report the close
  // a second time.
  loop_.RunUntil([] { return false; }, milliseconds(50));
  EXPECT_EQ(closed, 1);
}

TEST_F(TcpTest, RefusedConnectIsReportedAtOnce) {
  // A connect to this port is expected to be refused, so failure must come well inside the 2000 ms
  // limit.
  const std::uint16_t port = vidmora::testing::RefusingPort();
  std::string error;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(client_.Connect("127.0.0.1", port, milliseconds(2000), &error));
  EXPECT_LT(std::chrono::steady_clock::now() - start, milliseconds(1000));
  EXPECT_THAT(error, HasSubstr("refused"));
  EXPECT_FALSE(client_.Connected());
  EXPECT_FALSE(client_.Send("x"));
  // The connect's errno tells a server that is not running from other failures.
  int code = 0;
  // The static call gives the connect's errno through code; nullptr skips the error text.
  EXPECT_FALSE(TcpClient::ConnectSocket("127.0.0.1", port, milliseconds(2000), nullptr, &code));
  EXPECT_EQ(code, ECONNREFUSED);
}

TEST_F(TcpTest, UnansweredConnectGivesUpAtItsTimeOut) {
  // A listener whose queue is full drops further connection requests, so the
  // connect neither succeeds nor is refused.
  vidmora::testing::LoopbackListener full(0);
  // Four non-blocking connects fill the listener's queue; the pause lets the kernel settle them
  // before the real attempt.
  std::vector<UniqueFd> fillers;
  for (int i = 0; i < 4; ++i) {
    UniqueFd f(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    vidmora::testing::ConnectToLoopback(f.get(), full.port());
    fillers.push_back(std::move(f));
  }
  std::this_thread::sleep_for(milliseconds(50));
  std::string error;
  const auto start = std::chrono::steady_clock::now();
  bool ok = client_.Connect("127.0.0.1", full.port(), milliseconds(300), &error);
  const auto took = std::chrono::steady_clock::now() - start;
  if (ok) GTEST_SKIP() << "this kernel accepted the connection despite the full queue";
  EXPECT_THAT(error, HasSubstr("timed out"));
  // The attempt must last about its 300 ms limit and end well before 1500 ms.
  EXPECT_GE(took, milliseconds(290));
  EXPECT_LT(took, milliseconds(1500));
  int code = 0;
  EXPECT_FALSE(TcpClient::ConnectSocket("127.0.0.1", full.port(), milliseconds(100), nullptr, &code));
  EXPECT_EQ(code, ETIMEDOUT);
}

TEST_F(TcpTest, NameThatDoesNotResolveIsReported) {
  std::string error;
  // The .invalid name is reserved and never resolves, so the port is never reached.
  EXPECT_FALSE(client_.Connect("no-such-host.invalid", 7209, milliseconds(500), &error));
  EXPECT_FALSE(error.empty());
}

}  // namespace
}  // namespace vidmora::platform
