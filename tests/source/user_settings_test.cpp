/*
 * Checks that ParseUserSettings turns a settings text into the expected server address, ports,
 * own-server choice, server arguments and player program, and reports the 1-based numbers of the
 * bad lines. The parameterized test compares each field of one SettingsCase against the parse
 * result, and the table below supplies the cases. Separate tests cover LoadUserSettings on a
 * missing file, a real file and a folder, the path UserSettingsPath builds from XDG_CONFIG_HOME,
 * and the environment that carries indexer keys to the server.
 */
#include "source/user_settings.h"

#include <gtest/gtest.h>

#include <fstream>

#include "tests/support/temp_dir.h"

namespace vidmora {
namespace {

// What a file's text leaves in the settings, and which lines it reports.
struct SettingsCase {
    // Becomes the suffix of the test's name through the lambda at the end of the instantiation, so
    // each case needs its own name made only of letters, digits and underscores.
    const char* name;
    const char* text;
    std::string address;
    std::uint16_t linkPort;
    std::uint16_t httpPort;
    bool startsOwnServer;
    // Listed in the order ServerArguments emits them, not the file's order: in BadLinesAreSkipped
    // dht is the file's last line, yet --no-dht comes before --port.
    std::vector<std::string> serverArguments;
    std::string player;
    // The 1-based line numbers, in the order the problems are reported.
    std::vector<int> badLines;
};

class SettingsTable : public ::testing::TestWithParam<SettingsCase> {};

TEST_P(SettingsTable, LeavesTheSettingsAndReportsTheBadLines) {
    const SettingsCase& c = GetParam();
    // Works on text alone, so these cases never touch the file system.
    const ParsedSettings parsed = ParseUserSettings(c.text);
    EXPECT_EQ(parsed.settings.serverAddress, c.address);
    EXPECT_EQ(parsed.settings.linkPort, c.linkPort);
    EXPECT_EQ(parsed.settings.httpPort, c.httpPort);
    // The cases pin the rule: the built-in local address and ports start a server; another local
    // port starts none unless start-server = yes; another address starts none even with yes; and
    // start-server = no starts none.
    EXPECT_EQ(parsed.settings.StartsOwnServer(), c.startsOwnServer);
    // Only values that differ from the built-in ones appear, so the Empty case expects no
    // arguments and AnotherLocalPortStartsNone expects just --port.
    EXPECT_EQ(ServerArguments(parsed.settings), c.serverArguments);
    EXPECT_EQ(parsed.settings.playerProgram, c.player);
    std::vector<int> lines;
    for (const SettingsProblem& p : parsed.problems) {
        lines.push_back(p.line);
        // Only line numbers are compared, but each problem must still carry some reason.
        EXPECT_FALSE(p.reason.empty());
    }
    EXPECT_EQ(lines, c.badLines);
}

using Args = std::vector<std::string>;

INSTANTIATE_TEST_SUITE_P(
    Files, SettingsTable,
    ::testing::Values(
        SettingsCase{"Empty", "", "127.0.0.1", 7209, 7210, true, {}, "", {}},
        SettingsCase{"CommentsAndBlanks", "# a comment\n\n   \t\n  # another\n", "127.0.0.1", 7209, 7210, true, {}, "", {}},
        SettingsCase{"ServerElsewhere", "server-address = 192.168.1.20\nlink-port = 8209\nhttp-port=8210\n",
                     "192.168.1.20", 8209, 8210, false, {"--port", "8209", "--http-port", "8210"}, "", {}},
        SettingsCase{"AnotherLocalPortStartsNone", "link-port = 8209\n", "127.0.0.1", 8209, 7210, false,
                     {"--port", "8209"}, "", {}},
        SettingsCase{"StartServerYesWithLocalPorts", "link-port = 8209\nstart-server = yes\n", "127.0.0.1", 8209,
                     7210, true, {"--port", "8209"}, "", {}},
        SettingsCase{"StartServerYesCannotStartOneElsewhere", "server-address = 10.0.0.2\nstart-server = yes\n",
                     "10.0.0.2", 7209, 7210, false, {}, "", {}},
        SettingsCase{"StartServerNo", "start-server = no # by hand\n", "127.0.0.1", 7209, 7210, false, {}, "", {}},
        SettingsCase{"TrackersRepeatAndDhtOff",
                     "tracker = http://10.0.0.1:6969/announce\r\ntracker = udp://t.example:80\ndht = no\n",
                     "127.0.0.1", 7209, 7210, true,
                     {"--tracker", "http://10.0.0.1:6969/announce", "--tracker", "udp://t.example:80", "--no-dht"},
                     "", {}},
        SettingsCase{"TorznabIndexersWithTheirKeys",
                     "torznab = http://127.0.0.1:9117/api/v2.0/indexers/all/results/torznab\n"
                     "torznab-key = abc123\n"
                     "torznab = https://prowlarr.lan/4/\n"
                     "torznab = http://127.0.0.1:9696/1/\ntorznab-key = k1\n",
                     "127.0.0.1", 7209, 7210, true,
                     {"--torznab", "http://127.0.0.1:9117/api/v2.0/indexers/all/results/torznab", "--torznab-key-env",
                      "VIDMORA_TORZNAB_KEY_1", "--torznab", "https://prowlarr.lan/4/", "--torznab",
                      "http://127.0.0.1:9696/1/", "--torznab-key-env", "VIDMORA_TORZNAB_KEY_3"},
                     "", {}},
        SettingsCase{"TorznabKeyWithoutAnIndexerAndABadAddress",
                     "torznab-key = lost\ntorznab = ftp://h/api\ntorznab = http://h/api\n", "127.0.0.1", 7209, 7210,
                     true, {"--torznab", "http://h/api"}, "", {1, 2}},
        SettingsCase{"Player", "player = /opt/mplayer/bin/mplayer\n", "127.0.0.1", 7209, 7210, true, {},
                     "/opt/mplayer/bin/mplayer", {}},
        // Each bad line is skipped and the good ones around it count.
        SettingsCase{"BadLinesAreSkipped",
                     "link-port = 8209\n"
                     "no equals sign\n"
                     "colour = blue\n"
                     "link-port = 99999\n"
                     "http-port = 80x\n"
                     "start-server = maybe\n"
                     "tracker = /etc/passwd\n"
                     "player =\n"
                     "server-address = a b\n"
                     "server-idle-minutes = 0\n"
                     "server-idle-minutes = soon\n"
                     "dht = no\n",
                     "127.0.0.1", 8209, 7210, false, {"--no-dht", "--port", "8209"}, "",
                     {2, 3, 4, 5, 6, 7, 8, 9, 10, 11}},
        SettingsCase{"NoFinalNewlineAndBinaryJunk", "\x01\xff\xfe\ndht = yes", "127.0.0.1", 7209, 7210, true, {}, "",
                     {1}}),
    [](const auto& info) { return std::string(info.param.name); });

// A file that does not exist is not a problem: the built-in port and the own-server start remain.
TEST(UserSettingsFile, AMissingFileGivesTheBuiltInValuesAndNoProblem) {
    testing::TempDir dir("vidmora-settings");
    const ParsedSettings parsed = LoadUserSettings(std::filesystem::path(dir.path()) / "vidmora.conf");
    EXPECT_TRUE(parsed.problems.empty());
    EXPECT_EQ(parsed.settings.linkPort, settings::kServerPort);
    EXPECT_TRUE(parsed.settings.StartsOwnServer());
}

TEST(UserSettingsFile, AFileIsReadAndAFolderInItsPlaceIsReported) {
    testing::TempDir dir("vidmora-settings");
    const std::filesystem::path file = std::filesystem::path(dir.path()) / "vidmora.conf";
    // The temporary stream is flushed and closed at the end of this statement, before
    // LoadUserSettings opens the file.
    std::ofstream(file) << "link-port = 8209\nbad\n";
    ParsedSettings parsed = LoadUserSettings(file);
    EXPECT_EQ(parsed.settings.linkPort, 8209);
    ASSERT_EQ(parsed.problems.size(), 1u);
    EXPECT_EQ(parsed.problems[0].line, 2);

    const std::filesystem::path folder = std::filesystem::path(dir.path()) / "folder.conf";
    std::filesystem::create_directory(folder);
    // A folder at the path is reported as one problem, and every setting keeps its built-in value.
    parsed = LoadUserSettings(folder);
    EXPECT_EQ(parsed.problems.size(), 1u);
    EXPECT_EQ(parsed.settings.linkPort, settings::kServerPort);
}

TEST(UserSettingsFile, TheFileLivesInTheConfigFolder) {
    testing::EnvironmentGuard config("XDG_CONFIG_HOME");
    config.Set("/tmp/conf-here");
    // The path is built as $XDG_CONFIG_HOME/vidmora/vidmora.conf.
    EXPECT_EQ(UserSettingsPath(), std::filesystem::path("/tmp/conf-here/vidmora/vidmora.conf"));
}

// The keys follow the first and third indexers, so the variables are numbered 1 and 3, matching
// the --torznab-key-env names.
TEST(ServerEnvironment, IndexerKeysTravelInTheEnvironmentNeverOnTheCommandLine) {
    const ParsedSettings parsed =
        ParseUserSettings("torznab = http://a/api\ntorznab-key = secret1\ntorznab = http://b/api\n"
                          "torznab = http://c/api\ntorznab-key = secret3\n");
    EXPECT_EQ(ServerEnvironment(parsed.settings),
              (std::vector<std::string>{"VIDMORA_TORZNAB_KEY_1=secret1", "VIDMORA_TORZNAB_KEY_3=secret3"}));
    // No argument may contain the key text itself.
    for (const std::string& arg : ServerArguments(parsed.settings)) EXPECT_EQ(arg.find("secret"), std::string::npos);
}

}  // namespace
}  // namespace vidmora
