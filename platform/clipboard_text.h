// The clipboard's text for the layers above: what the edit box copies and
// pastes, and what a click into the link box reads. Texts are GBK.
//
// A read asks the owning program and returns at once; the text comes later
// through the event loop, which keeps turning meanwhile. Nobody owning the
// clipboard, an owner without text or one that does not answer within two
// seconds all give the empty text. What we copy stays on the clipboard
// while the program runs (until another program copies), and reading it
// back needs no round trip.
//
// Thread contract: UI thread only, with the display connection open.
#pragma once

#include <functional>
#include <string>

#include "platform/ui_thread.h"

namespace vidmora::platform {

// Reads the clipboard's text (GBK) into `done`, on the UI thread, unless
// `owner` has ended by then. When the text is our own, `done` runs before
// this returns. Keys typed while the owner is being asked wait and reach
// their windows after `done` ran, in the order typed, just as they would
// have after a read that blocked: a paste lands before the keys that
// followed it.
void RequestClipboardText(const Lifetime::Weak& owner, std::function<void(std::string gbk_text)> done);
// Answers whether the clipboard took the text.
bool SetClipboardText(const std::string& gbk_text);
// Whether the clipboard holds text now (for enabling "paste"). Waits on the
// X connection for the owner's list of targets, at most two seconds.
bool ClipboardHasText();

}  // namespace vidmora::platform
