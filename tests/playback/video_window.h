// A window of the test's X server for the player to draw into.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

namespace vidmora::test {

class VideoWindow {
public:
    // Null when there is no X display.
    static std::unique_ptr<VideoWindow> Open() {
        if (!std::getenv("DISPLAY")) return nullptr;
        FILE* p = ::popen("xwininfo -root 2>/dev/null", "r");
        if (!p) return nullptr;
        char line[256];
        unsigned long id = 0;
        while (std::fgets(line, sizeof line, p))
            if (std::sscanf(line, "xwininfo: Window id: %lx", &id) == 1) break;
        ::pclose(p);
        if (!id) return nullptr;
        return std::unique_ptr<VideoWindow>(new VideoWindow(id));
    }
    unsigned long Id() const { return id_; }

private:
    explicit VideoWindow(unsigned long id) : id_(id) {}
    unsigned long id_;
};

}  // namespace vidmora::test
