// The main window's side of the self-update: the home data's newer version
// opens the updater window as a modal window over a hidden main window. The
// main window comes back when the updater is closed, fails or finds nothing
// to do; after a good update the program ends so that the replacement script
// can put the new executable in place. Without a trusted update key no
// window opens: updates are off, and stderr says so once.
//
// Thread contract: UI thread only.
#pragma once

namespace vidmora::app {

class MainWindow;

// Runs the updater for `main.state.home.versionInfo` and returns when it is
// closed or the program is ending (the loop has then been asked to quit).
void RunUpdater(MainWindow& main);

}  // namespace vidmora::app
