// Reads the clipboard as the program does, through the running UI loop,
// and waits (the loop turning) for the answer: for tests that check what
// the clipboard holds.
#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "platform/clipboard_text.h"
#include "platform/event_loop.h"

namespace vidmora::testing {

// The clipboard's text (GBK), or nothing when no answer came in `timeout`.
inline std::optional<std::string> ReadClipboard(std::chrono::milliseconds timeout = std::chrono::seconds(3)) {
    platform::EventLoop* loop = platform::EventLoop::Current();
    if (!loop) return std::nullopt;
    platform::Lifetime reader;
    std::optional<std::string> text;
    platform::RequestClipboardText(reader.Token(), [&text](std::string t) { text = std::move(t); });
    loop->RunUntil([&text] { return text.has_value(); }, timeout);
    return text;
}

}  // namespace vidmora::testing
