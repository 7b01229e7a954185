// A hand-over message as the running copy takes it: the bytes a second
// start (or any process of the user) sent, taken as the link when they come
// from this user, then made the link box's GBK text as the start link does.
#include <unistd.h>

#include <cstdint>
#include <string>

#include "app/single_instance.h"
#include "text/encoding.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace vidmora;
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    std::string link;
    if (app::AcceptHandedLink(geteuid() + 1, bytes, link)) std::abort();  // another user's: never taken
    if (app::AcceptHandedLink(geteuid(), bytes, link)) (void)Utf8ToGbkText(link);
    return 0;
}
