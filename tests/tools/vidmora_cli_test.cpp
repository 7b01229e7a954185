// Runs the built vidmora-cli as a user or a script would.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "tests/support/loopback_http.h"
#include "tests/support/poll_until.h"
#include "tests/support/temp_dir.h"

// environ is passed to posix_spawn, so the tool inherits the test's environment.
extern char** environ;

namespace vidmora {
namespace {

// status stays -1 when the tool could not be spawned or was ended by a signal, including the kill
// after the timeout.
struct CliRun {
    int status = -1;
    std::string out, err;
};

// An unreadable or missing file yields an empty string.
std::string ReadFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::stringstream content;
    content << file.rdbuf();
    return content.str();
}

// Runs the tool with its output in files, killing it after 30 seconds.
CliRun RunCli(std::vector<std::string> args) {
    // VIDMORA_BINARY_DIR is set at build time and points to the built tree.
    const std::string tool = std::string(VIDMORA_BINARY_DIR) + "/tools/vidmora-cli";
    const testing::TempDir folder("vidmora-cli");
    const std::string out_path = folder.path() + "/out", err_path = folder.path() + "/err";
    // Both files are new in a fresh folder, so no truncation is needed. O_CLOEXEC keeps these
    // descriptors out of the child; the descriptors dup2 makes at 1 and 2 do not carry the flag.
    const int out_fd = open(out_path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    const int err_fd = open(err_path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out_fd, 1);
    posix_spawn_file_actions_adddup2(&actions, err_fd, 2);
    // args is taken by value, so arg.data() yields the mutable char* that argv needs. argv[0] is
    // the tool's own path.
    std::vector<char*> argv{const_cast<char*>(tool.c_str())};
    for (auto& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    CliRun run;
    // When spawning fails, the output files are still read and come back empty.
    if (posix_spawn(&pid, tool.c_str(), &actions, nullptr, argv.data(), environ) == 0) {
        int status = 0;
        // waitpid with WNOHANG returns 0 while the child runs, and its pid or -1 otherwise. After
        // 30 s the child is killed and reaped with a blocking wait, so no zombie is left.
        if (!testing::PollUntil([&] { return waitpid(pid, &status, WNOHANG) != 0; }, std::chrono::seconds(30))) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
        }
        run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    // The parent's copies are closed before reading. The child has already exited, so both files
    // are complete.
    close(out_fd);
    close(err_fd);
    run.out = ReadFile(out_path);
    run.err = ReadFile(err_path);
    return run;
}

// Each usage error must exit with 2, write nothing to standard output and write exactly one
// newline-ended line to standard error.
TEST(Cli, UsageErrorsExitTwoWithOneLine) {
    // The list covers no arguments, an unknown command, too few or unknown arguments, fetch
    // without --path, an unknown path, --timeout with the wininet path, a timeout that is not a
    // number, and --path with no value.
    const std::vector<std::vector<std::string>> command_lines = {
        {},
        {"no-such-command"},
        {"text-between", "only", "two"},
        {"text-between", "a", "b", "c", "--bogus"},
        {"fetch", "http://127.0.0.1/"},
        {"fetch", "--path", "carrier-pigeon", "http://127.0.0.1/"},
        {"fetch", "--path", "wininet", "--timeout", "3", "http://127.0.0.1/"},
        {"fetch", "--path", "winhttp", "--timeout", "soon", "http://127.0.0.1/"},
        {"fetch", "--path"},
    };
    for (const auto& args : command_lines) {
        CliRun run = RunCli(args);
        // An empty command line is labelled "(none)" in failure messages.
        std::string shown = args.empty() ? "(none)" : args[0];
        EXPECT_EQ(run.status, 2) << shown;
        EXPECT_EQ(run.out, "") << shown;
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << shown << ": " << run.err;
    }
}

// Matching is case-insensitive by default, so "x" and "y" find b between X and Y. --all prints the
// count and then each match, and --case-sensitive with lowercase delimiters finds 0.
TEST(Cli, TextCommands) {
    struct Case {
        std::vector<std::string> args;
        std::string out;
    } cases[] = {
        {{"text-between", "aXbYcXdY", "x", "y"}, "b\n"},
        {{"text-between", "aXbYcXdY", "X", "Y", "--all"}, "2\nb\nd\n"},
        {{"text-between", "aXbYcXdY", "x", "y", "--all", "--case-sensitive"}, "0\n"},
        {{"text-between", "片名：中文《", "：", "《"}, "中文\n"},
        {{"percent-encode-utf8", "中 a"}, "%E4%B8%AD%20%61\n"},
        {{"percent-decode", "a%2fb+c%E4%B8%AD"}, "a/b+c\xE4\xB8\xAD\n"},
        {{"percent-decode-utf8", "%E4%B8%AD"}, "中\n"},
        {{"url-parts", "HTTP://Host.Example:8080/Dir/Page?q=1"}, "host: host.example\nport: 8080\npath: /Dir/Page?q=1\n"},
        {{"merge-cookies", "a=1; b=2", "b=3; c=4"}, "b=3; c=4; a=1\n"},
    };
    for (const auto& c : cases) {
        CliRun run = RunCli(c.args);
        EXPECT_EQ(run.status, 0) << c.args[0] << run.err;
        EXPECT_EQ(run.out, c.out) << c.args[0] << " " << c.args[1];
    }
}

TEST(Cli, FetchPrintsWhatTheRequestLeft) {
    testing::LoopbackHttpServer server;
    // The server answers /go with a 302 that carries a Location, a cookie and a body, so every
    // output line has something to show.
    server.server().Get("/go", [&](const httplib::Request&, httplib::Response& res) {
        res.status = 302;
        res.set_header("Location", "http://media.example/clip");
        res.set_header("Set-Cookie", "sid=7; Path=/");
        res.set_content("redirect body", "text/plain");
    });
    server.Start();
    const testing::TempDir folder("vidmora-cli-body");
    const std::string body_path = folder.path() + "/body";

    // The escaped "\\r\\n" passes literal backslash sequences to the tool, and the headers-sent
    // line echoes them in the same escaped form.
    CliRun run = RunCli({"fetch", "--path", "wininet", "--no-redirect", "--cookies", "a=1", "--headers",
                      "X-One: 1\\r\\nX-Two: 2", "--body", body_path, server.Url("/go")});
    EXPECT_EQ(run.status, 0) << run.err;
    std::istringstream lines(run.out);
    std::string line;
    std::getline(lines, line);
    // The output order is: location, new-cookies, cookies, headers-sent, "headers:", then the raw
    // response lines.
    EXPECT_EQ(line, "location: http://media.example/clip");
    std::getline(lines, line);
    EXPECT_EQ(line, "new-cookies: sid=7");
    std::getline(lines, line);
    // The new cookie sid=7 comes ahead of the a=1 given on the command line, as merge-cookies puts
    // the second list first.
    EXPECT_EQ(line, "cookies: sid=7; a=1");
    std::getline(lines, line);
    // After the given headers come Referer (the requested URL itself), Accept, Accept-Language,
    // Content-Type and a Cookie header holding only the cookie given on the command line.
    EXPECT_EQ(line, "headers-sent: X-One: 1\\r\\nX-Two: 2\\r\\nReferer: " + server.Url("/go") +
                        "\\r\\nAccept: */*\\r\\nAccept-Language: zh-cn"
                        "\\r\\nContent-Type: application/x-www-form-urlencoded\\r\\nCookie: a=1");
    std::getline(lines, line);
    EXPECT_EQ(line, "headers:");
    std::getline(lines, line);
    // getline splits only on '\n', so the response's status line keeps its trailing '\r'.
    EXPECT_EQ(line, "HTTP/1.1 302 Found\r");
    // With --no-redirect, the body saved is the 302's own body.
    EXPECT_EQ(ReadFile(body_path), "redirect body");

    // Without --cookies, headers-sent follows new-cookies directly, with no cookies line between
    // them; the winhttp path takes --timeout.
    CliRun winhttp = RunCli({"fetch", "--path", "winhttp", "--no-redirect", "--timeout", "5", server.Url("/go")});
    EXPECT_EQ(winhttp.status, 0) << winhttp.err;
    EXPECT_TRUE(winhttp.out.starts_with("location: http://media.example/clip\nnew-cookies: sid=7\nheaders-sent: "))
        << winhttp.out;
}

// A failed transfer still shows what the caller's variables hold, then says
// why on standard error and ends with a failure status.
TEST(Cli, FetchThatFailsSaysWhyAndFails) {
    // Both paths connect to a port that refuses connections.
    for (const char* path : {"winhttp", "wininet"}) {
        CliRun run = RunCli({"fetch", "--path", path,
                             "http://127.0.0.1:" + std::to_string(testing::RefusingPort()) + "/"});
        EXPECT_EQ(run.status, 1) << path;
        // Even on failure, the location line is printed first.
        EXPECT_TRUE(run.out.starts_with("location: ")) << path << ": " << run.out;
        EXPECT_TRUE(run.err.starts_with("vidmora-cli: fetch failed: ")) << path << ": " << run.err;
        // The reason after the prefix must not be empty.
        EXPECT_GT(run.err.size(), std::string("vidmora-cli: fetch failed: \n").size()) << path;
    }
}

}  // namespace
}  // namespace vidmora
