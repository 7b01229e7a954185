#include "platform/shared_image_put.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <cstring>
#include <memory>
#include <unordered_map>

#include "platform/x11_internal.h"
#include "platform/x_error_trap.h"

namespace vidmora::platform {
namespace {

struct SharedBuffer {
    ::Display* display = nullptr;
    XShmSegmentInfo info{};
    XImage* image = nullptr;
    int width = 0, height = 0;

    ~SharedBuffer() {
        if (image) {
            XShmDetach(display, &info);
            image->data = nullptr;
            XDestroyImage(image);
        }
        if (info.shmaddr) shmdt(info.shmaddr);
    }
};

// The shared segments of one display connection's windows, freed with the
// connection while it is still open (see x11::ConnectionService).
struct Buffers : x11::ConnectionService {
    explicit Buffers(DisplayConnection::Impl& connection)
        : display(connection.display), unavailable(!XShmQueryExtension(connection.display)) {}
    ::Display* display;
    bool unavailable;  // the server cannot share memory with us
    std::unordered_map<::Window, std::unique_ptr<SharedBuffer>> by_window;
};

std::unique_ptr<SharedBuffer> MakeBuffer(::Display* d, Window& window, int width, int height) {
    auto buffer = std::make_unique<SharedBuffer>();
    buffer->display = d;
    buffer->width = width;
    buffer->height = height;
    XImage* image = XShmCreateImage(d, window.impl().visual, static_cast<unsigned>(window.impl().depth),
                                    ZPixmap, nullptr, &buffer->info, static_cast<unsigned>(width),
                                    static_cast<unsigned>(height));
    if (!image || image->bits_per_pixel != 32) {
        if (image) XDestroyImage(image);
        return nullptr;
    }
    const std::size_t bytes = static_cast<std::size_t>(image->bytes_per_line) * height;
    buffer->info.shmid = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
    if (buffer->info.shmid < 0) {
        XDestroyImage(image);
        return nullptr;
    }
    void* address = shmat(buffer->info.shmid, nullptr, 0);
    if (address == reinterpret_cast<void*>(-1)) {
        shmctl(buffer->info.shmid, IPC_RMID, nullptr);
        XDestroyImage(image);
        return nullptr;
    }
    buffer->info.shmaddr = image->data = static_cast<char*>(address);
    buffer->info.readOnly = True;
    bool attached = false;
    {
        XErrorTrap trap(d);  // a server on another machine refuses the segment
        attached = XShmAttach(d, &buffer->info) && !trap.Failed();
    }
    // Freed by the system once both sides let go of it, even after a crash.
    shmctl(buffer->info.shmid, IPC_RMID, nullptr);
    if (!attached) {
        image->data = nullptr;
        XDestroyImage(image);
        return nullptr;
    }
    buffer->image = image;
    return buffer;
}

}  // namespace

bool PutImageShared(Window& window, const unsigned char* data, int width, int height, int stride) {
    Buffers* buffers = x11::UseService<Buffers>();
    if (!buffers || buffers->unavailable || !window.IsAlive()) return false;
    Buffers& state = *buffers;
    ::Display* d = state.display;
    const ::Window xid = window.impl().xid;

    // Forget the buffers of windows that are gone.
    std::erase_if(state.by_window, [](const auto& entry) {
        return Window::FromHandle(static_cast<WindowHandle>(entry.first)) == nullptr;
    });
    auto& buffer = state.by_window[xid];
    if (!buffer || buffer->width != width || buffer->height != height) {
        buffer.reset();
        buffer = MakeBuffer(d, window, width, height);
        if (!buffer) {
            state.by_window.erase(xid);
            state.unavailable = true;  // do not try (and fail) on every update
            return false;
        }
    }
    XImage* image = buffer->image;
    const int row_bytes = width * 4;
    for (int y = 0; y < height; ++y) {
        std::memcpy(image->data + static_cast<std::size_t>(y) * image->bytes_per_line,
                    data + static_cast<std::size_t>(y) * stride, static_cast<std::size_t>(row_bytes));
    }
    GC gc = XCreateGC(d, xid, 0, nullptr);
    XShmPutImage(d, xid, gc, image, 0, 0, 0, 0, static_cast<unsigned>(width),
                 static_cast<unsigned>(height), False);
    XFreeGC(d, gc);
    // The next update writes into the same segment: the server must be done
    // reading this one first.
    XSync(d, False);
    return true;
}

}  // namespace vidmora::platform
