// A private PATH of stand-in programs that record the argv they were given,
// for the tests of what the platform layer starts (the file chooser, the
// shell opener).
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/poll_until.h"
#include "tests/support/temp_dir.h"

namespace vidmora::platform::testing {

// A temporary folder that becomes the whole $PATH while the fixture lives.
class PrivatePath : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(folder_.path().empty());
        path_.Set(dir_);
    }
    // A stand-in program: writes each argument and a NUL to args.bin, then
    // runs `body`.
    void Install(const std::string& name, const std::string& body) {
        std::filesystem::path script = std::filesystem::path(dir_) / name;
        std::ofstream out(script);
        out << "#!/bin/sh\nPATH=/usr/bin:/bin\nfor a in \"$@\"; do printf '%s\\0' \"$a\"; done > '" << ArgsFile()
            << ".tmp'\nmv '" << ArgsFile() << ".tmp' '" << ArgsFile() << "'\n" << body << "\n";
        out.close();
        ::chmod(script.c_str(), 0755);
    }
    std::string ArgsFile() const { return dir_ + "/args.bin"; }
    std::vector<std::string> RecordedArgs(std::chrono::milliseconds wait = std::chrono::seconds(5)) {
        vidmora::testing::PollUntil([&] { return std::filesystem::exists(ArgsFile()); }, wait);
        std::ifstream in(ArgsFile(), std::ios::binary);
        std::stringstream all;
        all << in.rdbuf();
        std::vector<std::string> args;
        std::string one;
        for (char c : all.str()) {
            if (c == '\0') {
                args.push_back(one);
                one.clear();
            } else {
                one += c;
            }
        }
        return args;
    }

    vidmora::testing::TempDir folder_{"vidmora-path"};
    const std::string dir_ = folder_.path();
    vidmora::testing::EnvironmentGuard path_{"PATH"};
};

}  // namespace vidmora::platform::testing
