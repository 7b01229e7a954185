#include "source/play_answer.h"

#include <gtest/gtest.h>

#include <map>

#include "tests/source/recording_link.h"
#include "text/encoding.h"

namespace vidmora {
namespace {

struct PlayAnswerFixture : ::testing::Test {
    SourceState state;
    AppSeams seams;
    ServerLink link;
    platform::SupersedingWorker worker;  // unused: no link request here
    SourceContext ctx{state, seams, link, worker};
    testing::RecordedSends sent = testing::RecordSends(link);
    std::vector<Text> notices;
    std::map<int, bool> disabled{{2, false}, {3, false}, {4, true}};
    std::vector<int> sessions;
    std::vector<TextList> listFills;
    int subfileRow = 0;

    void SetUp() override {
        state.preferredQuality = 1;
        seams.showNotice = [this](const Text& t) { notices.push_back(t); };
        seams.setQualityButtonDisabled = [this](int b, bool d) { disabled[b] = d; };
        seams.startPlaySession = [this](int q) { sessions.push_back(q); };
        seams.fillSubfileList = [this](const TextList& names) { listFills.push_back(names); };
        seams.subfileListCurrentRow = [this] { return subfileRow; };
    }
};

TEST_F(PlayAnswerFixture, QualityRuleAndButtons) {
    struct Case {
        Text answer;
        int preferred;
        int played;
        std::map<int, bool> disabled;
    } cases[] = {
        {"a|b|c", 3, 3, {{2, false}, {3, false}, {4, false}}},
        {"a|b|c", 2, 2, {{2, false}, {3, false}, {4, false}}},
        {"a|b|c", 1, 1, {{2, false}, {3, false}, {4, false}}},
        {"a|b|c|d", 3, 3, {{2, false}, {3, false}, {4, false}}},
        {"a|b", 3, 1, {{2, false}, {3, false}, {4, true}}},
        {"a|b", 2, 2, {{2, false}, {3, false}, {4, true}}},
        {"a", 2, 1, {{2, false}, {3, true}, {4, true}}},
        {"a|b|", 1, 1, {{2, false}, {3, false}, {4, true}}},
    };
    for (const Case& c : cases) {
        sessions.clear();
        disabled = {{2, false}, {3, false}, {4, false}};
        state.preferredQuality = c.preferred;
        HandlePlayAnswer(ctx, c.answer);
        EXPECT_EQ(sessions, std::vector<int>{c.played}) << c.answer << " preferred " << c.preferred;
        EXPECT_EQ(disabled, c.disabled) << c.answer;
    }
    EXPECT_TRUE(notices.empty());
}

TEST_F(PlayAnswerFixture, EmptyFirstItemIsTranscoding) {
    HandlePlayAnswer(ctx, "|b");
    EXPECT_EQ(notices, std::vector<Text>{Gbk("该视频来源里的影片正在转码,暂时无法为你播放!!!")});
    EXPECT_TRUE(sessions.empty());
    EXPECT_EQ(disabled, (std::map<int, bool>{{2, false}, {3, false}, {4, true}}));
    EXPECT_EQ(state.playAddresses, (TextList{"", "b"}));
}

TEST_F(PlayAnswerFixture, AddressesKeepDoubleByteCharactersWhole) {
    // 亅 is GBK 81 7C: its second byte must not split the answer.
    HandlePlayAnswer(ctx, "http://h/\x81\x7C|http://h/2");
    EXPECT_EQ(state.playAddresses, (TextList{"http://h/\x81\x7C", "http://h/2"}));
}

TEST_F(PlayAnswerFixture, CompactListShowsTheFirstNameAndAsksForTheFirstFile) {
    const Text list =
        "vidmorac{\"subfiles\":[{\"gcid\":\"G1\",\"name\":\"one.mp4\",\"size\":1},"
        "{\"GCID\":\"G2\",\"name\":\"two.mp4\",\"size\":2},{\"gcid\":\"G3\",\"name\":\"three.mp4\",\"s\":3}]}";
    HandleSubfileListCompact(ctx, list);
    EXPECT_EQ(state.subfileGcids, (TextList{"G1", "G2", "G3"}));
    EXPECT_EQ(state.subfileNames, (TextList{"one.mp4"}));
    EXPECT_EQ(*sent, std::vector<std::string>{"G1"});
    ASSERT_EQ(listFills.size(), 1u);
    EXPECT_EQ(listFills[0], (TextList{"one.mp4"}));

    // Without any gcid nothing at all happens (a new request empties the
    // lists; the answer itself does not).
    sent->clear();
    state.subfileGcids.Clear();
    HandleSubfileListCompact(ctx, "vidmorac{}");
    EXPECT_TRUE(sent->empty());
    EXPECT_TRUE(notices.empty());
}

TEST_F(PlayAnswerFixture, SpacedListDecodesNamesAndAsksForTheFirstFile) {
    state.subfileGcids.Clear();
    const Text list =
        "vidmora {\"list\": [{\"gcid\": \"G1\", \"name\": \"%E4%B8%AD.mp4\", \"size\": 1}, "
        "{\"gcid\": \"G2\", \"name\": \"b.mp4\", \"size\": 2}]}";
    HandleSubfileListSpaced(ctx, list);
    EXPECT_EQ(state.subfileGcids, (TextList{"G1", "G2"}));
    EXPECT_EQ(state.subfileNames, (TextList{Gbk("中.mp4"), "b.mp4"}));
    EXPECT_EQ(*sent, std::vector<std::string>{"G1"});
    EXPECT_EQ(listFills.size(), 1u);

    // Double-clicking row 2 asks for the second file, as a message of its own.
    subfileRow = 2;
    OnSubfileListDoubleClicked(ctx);
    EXPECT_EQ(*sent, (std::vector<std::string>{"G1", "G2"}));
    subfileRow = 0;  // no current row
    OnSubfileListDoubleClicked(ctx);
    subfileRow = 3;  // past the gcids
    OnSubfileListDoubleClicked(ctx);
    EXPECT_EQ(sent->size(), 2u);
}

TEST_F(PlayAnswerFixture, SpacedListWithoutGcidShowsItsNotice) {
    HandleSubfileListSpaced(ctx, "vidmora {\"name\": \"a\", }");
    EXPECT_EQ(notices, std::vector<Text>{Gbk("这个信息来源里没有找到影片信息!!!")});
    EXPECT_EQ(state.subfileNames, (TextList{"a"}));  // appended before the test
    EXPECT_TRUE(sent->empty());
    EXPECT_TRUE(listFills.empty());
}

TEST(NextVideoRow, TheNextVideoFileOfThePlayListSkippingOtherFiles) {
    const TextList names{"e01.mkv", "e01.srt", "cover.JPG", "e02.MP4", "readme.txt", "e03", Gbk("第四集.rmvb")};
    const TextList gcids{"G1", "G2", "G3", "G4", "G5", "G6", "G7"};
    struct Case {
        int row, next;
    } cases[] = {
        {0, 4},  // nothing chosen: the first row played, the next video is row 4
        {1, 4}, {2, 4}, {4, 6},  // a name without an extension may be a video
        {6, 7}, {7, 0},          // the last file has no next one
        {9, 0},                  // past the list
    };
    for (const Case& c : cases) EXPECT_EQ(NextVideoRow(names, gcids, c.row), c.next) << "after row " << c.row;
    // A row without a gcid cannot be asked for; a compact answer names only
    // its first file.
    EXPECT_EQ(NextVideoRow(names, TextList{"G1", "G2", "G3", ""}, 1), 0);
    EXPECT_EQ(NextVideoRow(TextList{"a.mp4"}, TextList{"G1", "G2"}, 1), 0);
}

}  // namespace
}  // namespace vidmora
