// Whole-window image puts through shared memory (MIT-SHM), for layered
// windows that send their full image on every update: the pixels are copied
// into a segment the X server reads directly instead of travelling through
// the socket. Only for a local server; anything else answers false and the
// caller puts the image the ordinary way.
//
// Thread contract: UI thread only (inside platform/).
#pragma once

#include "platform/window.h"

namespace vidmora::platform {

// Puts a 32-bit-per-pixel image (cairo ARGB32 words) of the window's size at
// (0, 0) and waits until the server has read it. False when shared memory
// cannot be used for this window.
bool PutImageShared(Window& window, const unsigned char* data, int width, int height, int stride);

}  // namespace vidmora::platform
