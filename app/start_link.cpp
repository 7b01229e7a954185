#include "app/start_link.h"

#include <filesystem>

#include "app/main_window.h"
#include "source/link_input.h"
#include "text/encoding.h"

namespace vidmora::app {

void OpenStartLink(MainWindow& main, const std::string& link) {
    main.window().Show();
    if (link.empty()) return;
    std::error_code error;
    if (std::filesystem::is_regular_file(link, error)) {
        OpenTorrentFile(main.source(), std::filesystem::path(link));
        return;
    }
    // Links arrive in UTF-8 from the desktop; the link box holds GBK.
    main.seams.setLinkBoxText(Utf8ToGbkText(link));
    OnPlayClicked(main.source());
}

}  // namespace vidmora::app
