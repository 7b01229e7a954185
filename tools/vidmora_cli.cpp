// vidmora-cli: the client's libraries from the command line, for scripting,
// diagnosis and black-box tests. Terminal text is UTF-8; texts are converted
// to and from GBK at this edge.
//
// One function per command, listed in kCommands. A command returns 0 when its
// operation ran (whatever the operation found) and throws UsageError for a
// command line it cannot take, which main turns into a one-line message and
// exit status 2.
#include <csignal>
#include <cstdio>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "base/broken_pipes.h"
#include "web/cookies.h"
#include "tools/playback_commands.h"
#include "text/encoding.h"
#include "web/fetch_winhttp.h"
#include "web/fetch_wininet.h"
#include "text/percent_coding.h"
#include "text/text_between.h"
#include "web/url_parts.h"

namespace {

using namespace vidmora;

// Thrown by Parse, RequirePositional and FetchCommand; main catches it around the command that
// threw and appends that command's synopsis. The play, server-request and infohash commands never
// throw it: they print their own usage and return 2.
struct UsageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// A command line split into positional arguments, flags (--name) and options
// with a value (--name VALUE). "--" ends the options.
struct CommandLine {
    // In command-line order; options and positional arguments may be mixed, so "a --all b" gives
    // positional a, b.
    std::vector<std::string> positional;
    std::set<std::string> flags;
    // A value option given twice keeps the last value, since Parse assigns over the earlier one.
    std::map<std::string, std::string> values;

    // True for a flag or a value option, so callers need not know which set a name was declared
    // in.
    bool Has(const std::string& name) const { return flags.count(name) || values.count(name); }
};

// An argument counts as an option only if it starts with "--" and no "--" came before it. A
// single-dash "-x" is positional. After "--", "--all" is positional too. A value option takes the
// next argument whatever it looks like, so "--post --all" posts the text "--all".
CommandLine Parse(std::span<char* const> args, const std::set<std::string>& flag_names,
                  const std::set<std::string>& value_names) {
    CommandLine line;
    bool options_done = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string arg = args[i];
        if (options_done || !arg.starts_with("--")) {
            line.positional.push_back(arg);
        } else if (arg == "--") {
            options_done = true;
        } else if (flag_names.count(arg)) {
            line.flags.insert(arg);
        } else if (value_names.count(arg)) {
            // A value option as the last argument has nothing to take, which is a usage error
            // rather than an empty value.
            if (i + 1 >= args.size()) throw UsageError(arg + " needs a value");
            line.values[arg] = args[++i];
        } else {
            throw UsageError("unknown option " + arg);
        }
    }
    return line;
}

void RequirePositional(const CommandLine& line, std::size_t count) {
    // Exact count: both too few and too many arguments fail here, before any work is done.
    if (line.positional.size() != count) throw UsageError("wrong number of arguments");
}

// Writes raw bytes with no conversion, so GBK or binary output reaches stdout unchanged.
void Write(std::string_view bytes) { std::fwrite(bytes.data(), 1, bytes.size(), stdout); }
void WriteLine(std::string_view bytes) {
    Write(bytes);
    Write("\n");
}
// A GBK text shown on the terminal.
void WriteTextLine(std::string_view gbk) { WriteLine(GbkToUtf8(gbk)); }
// A terminal argument as a GBK text.
Text ArgumentText(const std::string& utf8) { return Utf8ToGbkText(utf8); }

// "\r\n" written out as the four characters, to keep a header text on one line.
std::string ShowLineEnds(std::string_view text) {
    // For example "A\r\nB" becomes A\r\nB with backslashes, so a headers-sent text with several
    // headers stays on one output line.
    std::string shown;
    for (char c : text) {
        if (c == '\r') shown += "\\r";
        else if (c == '\n') shown += "\\n";
        else shown += c;
    }
    return shown;
}

// The four characters "\r\n" typed on a command line taken as CR LF.
std::string TypedLineEnds(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Only the whole four-character sequence is converted; a lone "\n" typed alone stays as
        // two characters. Near the end, substr yields fewer than four characters and the
        // comparison simply fails.
        if (text.substr(i, 4) == "\\r\\n") {
            out += "\r\n";
            // Together with the loop's ++i this skips all four typed characters: "a\r\nb" (typed)
            // gives a, CR, LF, b.
            i += 3;
        } else {
            out += text[i];
        }
    }
    return out;
}

int TextBetweenCommand(std::span<char* const> args) {
    CommandLine line = Parse(args, {"--all", "--case-sensitive"}, {});
    RequirePositional(line, 3);
    BetweenMode mode = line.Has("--all") ? BetweenMode::kAll : BetweenMode::kFirst;
    LetterCase letter_case = line.Has("--case-sensitive") ? LetterCase::kMatch : LetterCase::kIgnore;
    TextList found;
    Text result = TextBetween(ArgumentText(line.positional[0]), ArgumentText(line.positional[1]),
                              ArgumentText(line.positional[2]), mode, &found, letter_case);
    // The first line is TextBetween's result; each text gathered in `found` follows on its own
    // line.
    WriteTextLine(result);
    for (const Text& item : found) WriteTextLine(item);
    return 0;
}

int PercentEncodeUtf8Command(std::span<char* const> args) {
    CommandLine line = Parse(args, {}, {});
    RequirePositional(line, 1);
    WriteLine(PercentEncodeUtf8(ArgumentText(line.positional[0])));
    return 0;
}

int PercentDecodeCommand(std::span<char* const> args) {
    CommandLine line = Parse(args, {}, {});
    RequirePositional(line, 1);
    WriteLine(PercentDecode(ArgumentText(line.positional[0])));  // the bytes as decoded
    return 0;
}

int PercentDecodeUtf8Command(std::span<char* const> args) {
    CommandLine line = Parse(args, {}, {});
    RequirePositional(line, 1);
    // The decoded text is taken as GBK and shown as UTF-8, unlike percent-decode, which prints the
    // bytes as they are.
    WriteTextLine(PercentDecodeUtf8(ArgumentText(line.positional[0])));
    return 0;
}

int UrlPartsCommand(std::span<char* const> args) {
    CommandLine line = Parse(args, {}, {});
    RequirePositional(line, 1);
    Text address = ArgumentText(line.positional[0]);
    WriteTextLine("host: " + UrlHost(address));
    WriteTextLine("port: " + std::to_string(UrlPort(address)));
    WriteTextLine("path: " + UrlPath(address));
    return 0;
}

int MergeCookiesCommand(std::span<char* const> args) {
    CommandLine line = Parse(args, {}, {});
    RequirePositional(line, 2);
    Text cookies = ArgumentText(line.positional[0]);
    Text new_cookies = ArgumentText(line.positional[1]);
    WriteTextLine(MergeCookies(cookies, new_cookies));
    return 0;
}

// What a fetch left in the caller's variables, common to both request paths.
struct FetchOutcome {
    // The two request paths fill different request types; the command copies what it prints into
    // here so the printing below serves both.
    ByteArray body;
    std::string error;  // why the transfer failed; empty when it succeeded
    Text location, new_cookies, headers_sent, response_headers;
    // Empty for winhttp unless --cookies was given. For wininet it is copied straight from the
    // request's own optional field.
    std::optional<Text> cookies;
};

// Parses the options, fills the request type of the chosen path, runs the fetch, copies the
// results into a FetchOutcome and prints them.
int FetchCommand(std::span<char* const> args) {
    CommandLine line = Parse(args, {"--no-redirect"},
                             {"--path", "--post", "--cookies", "--headers", "--proxy", "--timeout", "--body"});
    RequirePositional(line, 1);
    // --path has no default; a fetch without it is a usage error.
    if (!line.values.count("--path")) throw UsageError("fetch needs --path winhttp|wininet");
    const std::string path = line.values.at("--path");
    if (path != "winhttp" && path != "wininet") throw UsageError("--path is winhttp or wininet");
    auto value = [&](const std::string& name) -> std::optional<Text> {
        if (!line.values.count(name)) return std::nullopt;
        return ArgumentText(line.values.at(name));
    };
    const Text address = ArgumentText(line.positional[0]);
    // Lets several headers be given in one argument by typing the four characters \r\n between
    // them.
    const Text headers = TypedLineEnds(value("--headers").value_or(""));

    FetchOutcome outcome;
    if (path == "winhttp") {
        WinHttpRequest request;
        request.address = address;
        // The presence of --post alone switches the method to POST, even with an empty body.
        if (auto body = value("--post")) {
            request.method = kMethodPost;
            request.body_text = *body;
        }
        request.cookies = value("--cookies").value_or("");
        request.headers = headers;
        request.no_redirects = line.Has("--no-redirect");
        request.proxy = value("--proxy").value_or("");
        if (auto timeout = value("--timeout")) {
            std::size_t used = 0;
            try {
                // `used` counts the characters stoi consumed. "5s" gives used 1 of 2 and is
                // refused. "abc" and out-of-range numbers throw, which sets used to 0.
                request.timeout_seconds = std::stoi(*timeout, &used);
            } catch (const std::exception&) {
                used = 0;
            }
            if (used == 0 || used != timeout->size()) throw UsageError("--timeout takes whole seconds");
        }
        outcome.body = FetchWithWinHttp(request);
        outcome.location = request.location;
        outcome.new_cookies = request.new_cookies;
        outcome.headers_sent = request.headers;
        outcome.response_headers = request.response_headers;
        outcome.error = request.error;
        if (line.Has("--cookies")) outcome.cookies = request.cookies;
    } else {
        // The wininet request has no timeout field, so --timeout is refused rather than ignored.
        if (line.Has("--timeout")) throw UsageError("--timeout is for --path winhttp");
        WinInetRequest request;
        request.address = address;
        if (auto body = value("--post")) {
            request.method = kMethodPost;
            request.body_text = *body;
        }
        request.cookies = value("--cookies");
        request.headers = headers;
        request.no_auto_redirect = line.Has("--no-redirect");
        request.proxy = value("--proxy");
        outcome.body = FetchWithWinInet(request);
        outcome.location = request.location;
        outcome.new_cookies = request.new_cookies;
        outcome.headers_sent = request.headers;
        outcome.response_headers = request.response_headers;
        outcome.error = request.error;
        outcome.cookies = request.cookies;
    }

    // Printed in a fixed order: location, new-cookies, cookies when present, headers-sent on one
    // line, then the response headers as received.
    WriteTextLine("location: " + outcome.location);
    WriteTextLine("new-cookies: " + outcome.new_cookies);
    if (outcome.cookies) WriteTextLine("cookies: " + *outcome.cookies);
    WriteTextLine("headers-sent: " + ShowLineEnds(outcome.headers_sent));
    WriteLine("headers:");
    WriteLine(outcome.response_headers);
    // The body file is written even when the transfer failed, with whatever bytes arrived. A write
    // failure returns 1 before the transfer error is reported.
    if (line.values.count("--body")) {
        std::ofstream file(line.values.at("--body"), std::ios::binary | std::ios::trunc);
        file.write(outcome.body.data(), static_cast<std::streamsize>(outcome.body.size()));
        if (!file) {
            std::fprintf(stderr, "vidmora-cli: cannot write %s\n", line.values.at("--body").c_str());
            return 1;
        }
    }
    // What came is shown either way; a failed transfer says why and fails.
    if (!outcome.error.empty()) {
        std::fprintf(stderr, "vidmora-cli: fetch failed: %s\n", outcome.error.c_str());
        return 1;
    }
    return 0;
}

int ToGbkHexCommand(std::span<char* const> args) {
    CommandLine line = Parse(args, {}, {});
    RequirePositional(line, 1);
    // Each byte of the converted text as two upper-case hex digits with no separator; for example
    // "AB" prints 4142.
    for (unsigned char c : ArgumentText(line.positional[0])) std::printf("%02X", c);
    std::printf("\n");
    return 0;
}

// `name` must equal the first argument exactly. `arguments` is the synopsis printed after a usage
// error and is not used for parsing.
struct Command {
    std::string_view name;
    std::string_view arguments;
    int (*run)(std::span<char* const> args);
};

// Add a command here: its name, its argument synopsis and its function.
constexpr Command kCommands[] = {
    {"text-between", "SOURCE LEFT RIGHT [--all] [--case-sensitive]", TextBetweenCommand},
    {"percent-encode-utf8", "TEXT", PercentEncodeUtf8Command},
    {"percent-decode", "TEXT", PercentDecodeCommand},
    {"percent-decode-utf8", "TEXT", PercentDecodeUtf8Command},
    {"url-parts", "ADDRESS", UrlPartsCommand},
    {"merge-cookies", "OLD NEW", MergeCookiesCommand},
    {"fetch",
     "--path winhttp|wininet [--no-redirect] [--post BODY] [--cookies TEXT] [--headers TEXT] "
     "[--proxy HOST:PORT] [--timeout S] [--body FILE] URL",
     FetchCommand},
    {"to-gbk-hex", "TEXT", ToGbkHexCommand},
    {"play", "LINK|FILE.torrent [--quality N] [--seconds S] [--row N] [--until-position P]",
     vidmora::cli::PlayCommand},
    {"server-request", "[--no-secret] [--idle MS] TEXT", vidmora::cli::ServerRequestCommand},
    {"infohash", "FILE", vidmora::cli::InfohashCommand},
};

// Exit status 2 marks a command line that was refused, as opposed to 1 for an operation that
// failed.
int UsageFailure(const std::string& message) {
    std::fprintf(stderr, "vidmora-cli: %s\n", message.c_str());
    return 2;
}

// The names in table order, joined by ", ", for the usage messages.
std::string CommandNames() {
    std::string names;
    for (const Command& command : kCommands) {
        if (!names.empty()) names += ", ";
        names += command.name;
    }
    return names;
}

}  // namespace

int main(int argc, char** argv) {
    vidmora::IgnoreBrokenPipes();
    // Without a command name nothing can be looked up, so the message lists every command.
    if (argc < 2) return UsageFailure("usage: vidmora-cli COMMAND [ARGUMENTS] (commands: " + CommandNames() + ")");
    std::string_view name = argv[1];
    // A linear scan; the first entry with a matching name runs, and it receives only the arguments
    // after the command name.
    for (const Command& command : kCommands) {
        if (command.name != name) continue;
        try {
            return command.run(std::span<char* const>(argv + 2, argc - 2));
        } catch (const UsageError& error) {
            return UsageFailure(std::string(error.what()) + "; usage: vidmora-cli " + std::string(command.name) +
                                " " + std::string(command.arguments));
        }
    }
    return UsageFailure("unknown command " + std::string(name) + " (commands: " + CommandNames() + ")");
}
