// The texts of the server link, read back with the client's own markers.
#include <gtest/gtest.h>

#include "server/answers.h"
#include "server/ids.h"
#include "tests/server/client_view.h"
#include "tests/server/test_library.h"
#include "text/encoding.h"
#include "text/percent_coding.h"
#include "text/text.h"

namespace vidmora::server::test {
namespace {

// The base address handed to every builder; expected addresses are built from it.
const std::string kBase = "http://127.0.0.1:7210";

// Turns a TextList into a vector so whole lists compare with EXPECT_EQ.
std::vector<std::string> Items(const TextList& list) { return list.Items(); }

TEST(HomeData, CarriesVersionBannersAndRecommendationsBetweenTheirMarkers) {
    auto s = MakeStandardLibrary();
    auto library = Library::Scan(s->library.Dir(), nullptr);
    ASSERT_TRUE(library);
    std::string home = BuildHomeData(*library, kBase);
    EXPECT_NE(home.find(Gbk("首页展示")), std::string::npos);
    // A NUL byte must not appear anywhere in the home text.
    EXPECT_EQ(home.find('\0'), std::string::npos);
    // The version field splits at '|' into the version and the update address, whose $HTTP prefix
    // is replaced by the base.
    EXPECT_EQ(Items(SplitText(Between(home, "bber", "bbeq"), "|")),
              (std::vector<std::string>{"4.7", kBase + "/update/Vidmora-4.7.zip"}));
    // Banner links hold either an item id or an outside page; banner images, in catalogue order,
    // are served under /banner/N of the base.
    EXPECT_EQ(AllBetween(home, "dkc", "dkw"), (std::vector<std::string>{s->alpha, "http://example.org/page.html"}));
    EXPECT_EQ(AllBetween(home, "tz", "jz"), (std::vector<std::string>{kBase + "/banner/1", kBase + "/banner/2"}));
    // Recommendation names and their ids come in the same order, so the n-th name belongs to the
    // n-th id.
    EXPECT_EQ(AllBetween(home, "syM", "syC"), (std::vector<std::string>{"Alpha", "The Series", Gbk("中文片名")}));
    EXPECT_EQ(AllBetween(home, "syD", "syZ"), (std::vector<std::string>{s->alpha, s->series, s->chinese}));
}

TEST(HomeData, ValuesThatHoldAMarkerDoNotShiftTheFields) {
    TempLibrary l;
    std::string a = l.AddClip("a.mp4"), b = l.AddClip("b.mp4"), c = l.AddClip("c.mp4");
    l.AddFile("one.png", "1");
    l.WriteCatalogue("name a.mp4 Blitz (SYZYGY)\n"
                     "name b.mp4 Psycho DKW bbeq\n"
                     "version 4.7-tz $HTTP/tz/jz/dkc.zip\n"
                     "banner a.mp4 http://example.org/ritz/jazz.png\n"
                     "banner http://example.org/dkc.html one.png\n");
    auto library = Library::Scan(l.Dir(), nullptr);
    ASSERT_TRUE(library);
    std::string home = BuildHomeData(*library, kBase);
    // The ids stay in order a, b, c even though the names hold marker text such as SYZ, DKW and
    // bbeq.
    EXPECT_EQ(AllBetween(home, "syD", "syZ"), (std::vector<std::string>{a, b, c}));
    auto names = AllBetween(home, "syM", "syC");
    ASSERT_EQ(names.size(), 3u);
    // The marker's last letter turns full-width: still readable.
    EXPECT_EQ(GbkToUtf8(names[0]), "Blitｚ (SYＺYGY)");
    EXPECT_EQ(GbkToUtf8(names[1]), "Psyｃho DKＷ bbeｑ");
    auto version = SplitText(Between(home, "bber", "bbeq"), "|");
    ASSERT_EQ(version.Count(), 2u);
    // Addresses are percent-coded rather than defused, and decoding gives back the written address
    // with $HTTP replaced by the base.
    EXPECT_EQ(PercentDecode(version.Item(2)), kBase + "/tz/jz/dkc.zip");
    auto links = AllBetween(home, "dkc", "dkw");
    ASSERT_EQ(links.size(), 2u);
    EXPECT_EQ(links[0], a);
    // An outside banner link is percent-coded, while the item id before it is plain.
    EXPECT_EQ(PercentDecode(links[1]), "http://example.org/dkc.html");
    auto images = AllBetween(home, "tz", "jz");
    ASSERT_EQ(images.size(), 2u);
    EXPECT_EQ(PercentDecode(images[0]), "http://example.org/ritz/jazz.png");
    // The second banner image is a local file, so it gets the served address /banner/2.
    EXPECT_EQ(images[1], kBase + "/banner/2");
}

TEST(HomeData, DefusingWorksOnGbkBytes) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"Blitz", "Blit\xA3\xFA"},
        {"SYC", "SY\xA3\xC3"},
        {"plain", "plain"},
        // the second byte of a double-byte character followed by "yC"
        {std::string("\x81\x73") + "yC", std::string("\x81\x73") + "y\xA3\xC3"},
        {Gbk("中文"), Gbk("中文")},
    };
    for (const auto& [value, expected] : cases) EXPECT_EQ(DefuseHomeMarkers(value), expected) << value;
}

TEST(PlayAnswer, ListsOneAddressPerQualityOrAnEmptyFirstItemWhileTranscoding) {
    auto s = MakeStandardLibrary();
    auto library = Library::Scan(s->library.Dir(), nullptr);
    ASSERT_TRUE(library);
    const RedirectSigner signer;
    // Each address carries the key of its own path.
    const auto play = [&](int quality) {
        const std::string path = "/play/" + s->alpha + "/" + std::to_string(quality);
        return kBase + path + "?key=" + signer.Key(path);
    };
    EXPECT_EQ(Items(SplitText(BuildPlayAnswer(*library->FindPlayable(s->alpha), kBase, signer), "|")),
              (std::vector<std::string>{play(1), play(2), play(3)}));
    // Beta's answer holds two addresses.
    EXPECT_EQ(SplitText(BuildPlayAnswer(*library->FindPlayable(s->beta), kBase, signer), "|").Count(), 2u);
    TextList busy = SplitText(BuildPlayAnswer(*library->FindPlayable(s->busy), kBase, signer), "|");
    ASSERT_GE(busy.Count(), 1u);
    // An item still transcoding answers with an empty first item.
    EXPECT_EQ(busy.Item(1), "");
    std::string redirect = BuildRedirectPlayAnswer("http://vidmora.example/a|b \"c\"", "0A1B", kBase);
    EXPECT_EQ(redirect.find("vidmora", 10), std::string::npos);
    // No '|' is left in the redirect answer, so a target address cannot add fields, and decoding
    // the part after "to=" gives the target back unchanged.
    EXPECT_EQ(redirect.find('|'), std::string::npos);
    const std::size_t to = redirect.find("to=") + 3;
    EXPECT_EQ(PercentDecode(redirect.substr(to, redirect.find("&key=") - to)), "http://vidmora.example/a|b \"c\"");
    EXPECT_TRUE(redirect.ends_with("&key=0A1B"));
}

TEST(SubfileList, BothFormsCarryEveryGcidAndTheNamesTheClientReads) {
    TempLibrary l;
    std::string ep1 = l.AddClip("Show/第1集 \"pilot\".mp4");
    std::string ep2 = l.AddClip("Show/第2集.mp4", "clip-silent.mp4");
    std::string show = l.AddTorrent("Show");
    auto library = Library::Scan(l.Dir(), nullptr);
    ASSERT_TRUE(library);
    const Item& item = *library->FindItem(show);

    std::string spaced = BuildSpacedList(*library, item);
    // The spaced form carries the marker text without a trailing c, the compact form the one with
    // it, and the answer for an unknown item uses the spaced one.
    EXPECT_NE(spaced.find("vidmora"), std::string::npos);
    EXPECT_EQ(spaced.find("vidmorac"), std::string::npos);
    EXPECT_EQ(AllBetween(spaced, "gcid\": \"", "\", "), (std::vector<std::string>{ep1, ep2}));
    // Spaced names are percent-coded UTF-8 and double quotes in a name become single quotes;
    // compact names read back as plain GBK.
    EXPECT_EQ(AllBetween(PercentDecodeUtf8(spaced), "name\": \"", "\", "),
              (std::vector<std::string>{Gbk("第1集 'pilot'.mp4"), Gbk("第2集.mp4")}));

    std::string compact = BuildCompactList(*library, item);
    EXPECT_NE(compact.find("vidmorac"), std::string::npos);
    EXPECT_EQ(compact.find(Gbk("首页展示")), std::string::npos);
    EXPECT_EQ(AllBetween(compact, "gcid\":\"", "\","), (std::vector<std::string>{ep1, ep2}));
    EXPECT_EQ(Between(compact, "name\":\"", "\","), Gbk("第1集 'pilot'.mp4"));

    std::string unknown = BuildUnknownItemAnswer();
    EXPECT_NE(unknown.find("vidmora"), std::string::npos);
    EXPECT_EQ(unknown.find("vidmorac"), std::string::npos);
    // The unknown-item answer lists no gcid at all.
    EXPECT_TRUE(AllBetween(unknown, "gcid\": \"", "\", ").empty());
}

TEST(SubfileList, NamesAtMostTheFirstThousandFilesInTheTorrentsOrder) {
    std::vector<ListEntry> entries;
    for (int i = 0; i < 5000; ++i)
        entries.push_back({"Season/Episode " + std::to_string(i) + " with a long enough name.mp4",
                           Sha1Hex("file " + std::to_string(i)), 700'000'000});
    const std::vector<ListEntry> first(entries.begin(), entries.begin() + kMaxListedFiles);
    using Build = std::string (*)(const std::vector<ListEntry>&);
    for (Build build : {static_cast<Build>(&BuildSpacedList), static_cast<Build>(&BuildCompactList)}) {
        const std::string all = build(entries);
        // The answer for all 5000 entries equals the answer for just the first kMaxListedFiles, so
        // later entries are dropped and order is kept.
        EXPECT_EQ(all, build(first));
        const std::vector<std::string> gcids = AllBetween(all, "gcid", "file_size");
        ASSERT_EQ(gcids.size(), kMaxListedFiles);
        EXPECT_NE(gcids.front().find(entries.front().gcid), std::string::npos);
        EXPECT_NE(gcids.back().find(entries[kMaxListedFiles - 1].gcid), std::string::npos);
        // Printed for information only; the size is not checked.
        std::printf("a list of 5000 files makes an answer of %zu bytes\n", all.size());
    }
}

}  // namespace
}  // namespace vidmora::server::test
