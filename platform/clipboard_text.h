// The clipboard's text for the layers above: what the edit box copies and
// pastes, and what a click into the link box reads. Texts are GBK.
//
// Reads wait on the X connection for the owning program's answer, at most
// two seconds; nobody owning the clipboard, an owner without text or one
// that does not answer in time all give the empty text. What we copy stays
// on the clipboard while the program runs (until another program copies).
//
// Thread contract: UI thread only, with the display connection open.
#pragma once

#include <string>

namespace vidmora::platform {

std::string GetClipboardText();
// Answers whether the clipboard took the text.
bool SetClipboardText(const std::string& gbk_text);
// Whether the clipboard holds text now (for enabling "paste").
bool ClipboardHasText();

}  // namespace vidmora::platform
