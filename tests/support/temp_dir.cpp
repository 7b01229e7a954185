/*
 * Makes a fresh folder with mkdtemp and removes it with its contents on destruction. Also saves an
 * environment variable's value and restores or unsets it on destruction.
 */
#include "tests/support/temp_dir.h"

#include <stdlib.h>

#include <filesystem>

namespace vidmora::testing {

TempDir::TempDir(const std::string& prefix) {
    std::string pattern = "/tmp/" + prefix + "-XXXXXX";
    // mkdtemp fills in the XXXXXX in place. On failure path_ stays empty and the destructor
    // removes nothing.
    if (::mkdtemp(pattern.data())) path_ = pattern;
}

TempDir::~TempDir() {
    std::error_code ignored;
    // The error_code overload keeps a failing removal from throwing out of the destructor.
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
}

EnvironmentGuard::EnvironmentGuard(std::string name) : name_(std::move(name)) {
    if (const char* value = std::getenv(name_.c_str())) old_ = value;
}

EnvironmentGuard::~EnvironmentGuard() {
    if (old_) {
        ::setenv(name_.c_str(), old_->c_str(), 1);
    } else {
        ::unsetenv(name_.c_str());
    }
}

void EnvironmentGuard::Set(const std::string& value) const { ::setenv(name_.c_str(), value.c_str(), 1); }

void EnvironmentGuard::Unset() const { ::unsetenv(name_.c_str()); }

}  // namespace vidmora::testing
