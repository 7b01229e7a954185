// The home data the server sends in answer to the hello: the message as it
// came (the server link's dispatch stores it) and what the home screen makes
// of it.
//
// Thread contract: UI thread only.
#pragma once

#include <vector>

#include "text/text.h"

namespace vidmora {

struct HomeState {
    Text homeMessageText;
    TextList versionInfo;
    TextList homeLinks;
    TextList homeImageUrls;
    std::vector<ByteArray> homeImages;
    int homeImageIndex = 0;
};

}  // namespace vidmora
