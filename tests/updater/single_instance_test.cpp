#include "app/single_instance.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <thread>

namespace vidmora::app {
namespace {

using namespace std::chrono_literals;

TEST(SingleInstance, ASecondStartHandsItsLinkToTheRunningCopy) {
    const std::string name = "vidmora-test-" + std::to_string(getpid());
    platform::EventLoop loop;
    EXPECT_FALSE(HandToRunningCopy("magnet:?xt=nobody-listens", name));

    std::vector<std::string> links;
    auto first = SingleInstance::Claim(loop, [&](const std::string& link) { links.push_back(link); }, name);
    ASSERT_TRUE(first);
    EXPECT_FALSE(SingleInstance::Claim(loop, [](const std::string&) {}, name));

    const std::string magnet = "magnet:?xt=urn:btih:0123456789abcdef0123456789abcdef01234567&dn=a b";
    const std::string torrent = "/home/me/Downloads/第1集 'x'.torrent";
    for (const std::string& link : {magnet, torrent, std::string()}) {
        // The second start runs on a thread of its own; its end wakes the loop.
        std::atomic<int> handed{-1};
        std::thread second([&] {
            handed = HandToRunningCopy(link, name) ? 1 : 0;
            loop.Post([] {});
        });
        const bool returned = loop.RunUntil([&] { return handed >= 0; }, 30s);
        second.join();
        ASSERT_TRUE(returned);
        EXPECT_EQ(handed, 1);
    }
    EXPECT_EQ(links, (std::vector<std::string>{magnet, torrent, ""}));

    first.reset();  // the copy ends: the next start runs on its own
    EXPECT_FALSE(HandToRunningCopy(magnet, name));
}

}  // namespace
}  // namespace vidmora::app
