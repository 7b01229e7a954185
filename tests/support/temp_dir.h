// A folder of the test's own and a guarded environment variable: both give
// back what they took when they go, so a failing test leaves nothing behind.
#pragma once

#include <optional>
#include <string>

namespace vidmora::testing {

// A new folder /tmp/<prefix>-XXXXXX, removed with everything in it.
class TempDir {
public:
    explicit TempDir(const std::string& prefix = "vidmora-test");
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    // Empty when the folder could not be made.
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

// Remembers an environment variable's value (or its absence) and restores it
// when it goes; Set and Unset change it meanwhile.
class EnvironmentGuard {
public:
    explicit EnvironmentGuard(std::string name);
    ~EnvironmentGuard();
    EnvironmentGuard(const EnvironmentGuard&) = delete;
    EnvironmentGuard& operator=(const EnvironmentGuard&) = delete;
    void Set(const std::string& value) const;
    void Unset() const;

private:
    std::string name_;
    std::optional<std::string> old_;
};

}  // namespace vidmora::testing
