// The window port of a real window: the state of a key it has seen come and
// go while it has the keyboard is answered from those events, and agrees
// with the X server's for real keys; anything else is asked for.
#include <gtest/gtest.h>

#include "platform/input.h"
#include "tests/toolkit/x_host_fixture.h"

namespace vidmora::toolkit::testing {
namespace {

using PlatformPortKeys = XHostTest;

AttachOptions Plain() {
    AttachOptions o;
    o.frame_flags = 0;
    o.frame_style = FrameStyle::kSquare;
    return o;
}

bool ServerSaysDown(int key) { return (platform::GetAsyncKeyState(key) & platform::kKeyDownBit) != 0; }

TEST_F(PlatformPortKeys, RealKeysAgreeWithTheServer) {
    Open(Plain());
    platform::SetFocus(window_.get());
    Settle();
    ASSERT_EQ(platform::GetFocus(), window_.get());
    for (const char* key : {"ctrl", "shift"}) {
        const int vk = std::string(key) == "ctrl" ? platform::VK_CONTROL : platform::VK_SHIFT;
        ASSERT_TRUE(Xdotool({"keydown", key}));
        Settle();
        EXPECT_TRUE(port_->IsKeyDown(vk)) << key;
        EXPECT_TRUE(ServerSaysDown(vk)) << key;
        ASSERT_TRUE(Xdotool({"keyup", key}));
        Settle();
        EXPECT_FALSE(port_->IsKeyDown(vk)) << key;
        EXPECT_FALSE(ServerSaysDown(vk)) << key;
    }
}

TEST_F(PlatformPortKeys, WhatTheWindowSawIsAnsweredWithoutAskingTheServer) {
    Open(Plain());
    platform::SetFocus(window_.get());
    Settle();
    // A key-down message with no key behind it: the server says up, the port
    // answers from what its window was told.
    window_->Send(platform::WM_KEYDOWN, platform::VK_SHIFT, 0);
    EXPECT_FALSE(ServerSaysDown(platform::VK_SHIFT));
    EXPECT_TRUE(port_->IsKeyDown(platform::VK_SHIFT));
    window_->Send(platform::WM_KEYUP, platform::VK_SHIFT, 0);
    EXPECT_FALSE(port_->IsKeyDown(platform::VK_SHIFT));
    // When the keyboard comes again, what was seen before counts no more.
    window_->Send(platform::WM_KEYDOWN, platform::VK_SHIFT, 0);
    window_->Send(platform::WM_SETFOCUS, 0, 0);
    EXPECT_FALSE(port_->IsKeyDown(platform::VK_SHIFT));
}

}  // namespace
}  // namespace vidmora::toolkit::testing
