// vidmora-cli: the client's libraries from the command line, for scripting,
// diagnosis and black-box tests. Terminal text is UTF-8; texts are converted
// to and from GBK at this edge.
#include <cstdio>
#include <string>
#include <string_view>

#include "web/encoding.h"

namespace {

int Usage() {
    std::fputs("usage: vidmora-cli <command> [arguments]   (commands: to-gbk-hex)\n", stderr);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return Usage();
    std::string_view command = argv[1];
    if (command == "to-gbk-hex" && argc == 3) {
        for (unsigned char c : vidmora::Utf8ToGbkText(argv[2])) std::printf("%02X", c);
        std::printf("\n");
        return 0;
    }
    return Usage();
}
