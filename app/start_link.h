// The link the client was started with, or that a second start handed over:
// a torrent file is opened as the torrent button would open it; anything
// else goes into the link box and is played as the play button would.
//
// Thread contract: UI thread only.
#pragma once

#include <string>

namespace vidmora::app {

class MainWindow;

// Shows the main window and plays `link` (a link, or a path of a torrent
// file, in the file system's bytes); an empty link only shows the window.
void OpenStartLink(MainWindow& main, const std::string& link);

}  // namespace vidmora::app
