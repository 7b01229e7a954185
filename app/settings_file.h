// Reads the user's settings file at start and puts it in use.
//
// A line that cannot be read is reported on standard error, once, with the
// file's path and the line's number, and skipped. Standard error rather than
// a notice: the notice popup holds one text at a time and the server link's
// notices replace it within a second of the start, while standard error
// reaches the session's log (the journal, ~/.xsession-errors) or the
// terminal of whoever is editing the file.
//
// Thread contract: UI thread, before the main window is made.
#pragma once

namespace vidmora::app {

void ApplyUserSettings();

}  // namespace vidmora::app
