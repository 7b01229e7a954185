// The edit box's text model: splitting, editing that keeps the lines it does
// not touch, measuring, and the display text of password boxes and spaces.
#include "toolkit/controls/text_model.h"

#include <gtest/gtest.h>

#include "tests/toolkit/canvas.h"
#include "text/encoding.h"
#include "toolkit/core/text_drawing.h"
#include "toolkit/core/resources.h"

namespace vidmora::toolkit {
namespace {

struct LineShape {
    std::size_t start, length;
    bool operator==(const LineShape&) const = default;
};

std::vector<LineShape> Shapes(const TextModel& m) {
    std::vector<LineShape> out;
    for (int i = 1; i <= m.LineCount(); ++i) out.push_back({m.LineStart(i), m.LineLength(i)});
    return out;
}

TEST(TextModel, SettingATextSplitsAtCarriageReturnLineFeedOnly) {
    struct Case {
        const char* text;
        bool multi_line;
        const char* kept;
        int lines;
    } cases[] = {
        {"", false, "", 1},
        {"one", true, "one", 1},
        {"one\r\ntwo", true, "one\r\ntwo", 2},
        {"one\r\ntwo", false, "one", 1},  // a single-line box keeps the first line
        {"a\nb", true, "ab", 1},           // a lone line feed is dropped
        {"\na\r\n", true, "a\r\n", 2},     // a break at the end opens an empty last line
        {"a\r\rb", true, "a\r\rb", 1},     // carriage returns alone are text
        {"x\r\n\r\ny", true, "x\r\n\r\ny", 3},
    };
    for (const Case& c : cases) {
        TextModel m;
        m.SetText(c.text, c.multi_line);
        EXPECT_EQ(m.text(), c.kept) << c.text;
        EXPECT_EQ(m.LineCount(), c.lines) << c.text;
    }
}

TEST(TextModel, EditsLeaveTheSameLinesAsSettingTheResult) {
    struct Edit {
        const char* before;
        std::size_t at;
        std::size_t remove;  // bytes removed at `at` before inserting
        const char* insert;
    } edits[] = {
        {"abc", 1, 0, "X"},
        {"abc\r\ndef", 3, 0, "\r\n"},           // a break splits a line
        {"abc\r\ndef", 3, 2, ""},               // removing the break joins them
        {"a\r\nb\r\nc\r\nd", 1, 8, ""},         // several lines become one
        {"a\r\nb", 3, 1, "x\r\ny\r\nz"},        // an insertion of three lines
        {"", 0, 0, "\r\n\r\n"},
        {"one\r\ntwo\r\nthree", 14, 0, "!"},    // the end of the last line
    };
    for (const Edit& e : edits) {
        TextModel m;
        m.SetText(e.before, true);
        m.DeleteRange(e.at, e.at + e.remove);
        m.InsertAt(e.at, e.insert);
        TextModel fresh;
        fresh.SetText(m.text(), true);
        EXPECT_EQ(Shapes(m), Shapes(fresh)) << e.before << " @" << e.at;
    }
}

TEST(TextModel, ColumnsCountGbkCharacters) {
    const Text mixed = Gbk("a中b文");
    EXPECT_EQ(CountCharacters(mixed), 4u);
    EXPECT_EQ(ByteOfColumn(mixed, 0), 0u);
    EXPECT_EQ(ByteOfColumn(mixed, 2), 3u);
    EXPECT_EQ(ByteOfColumn(mixed, 4), 6u);
    EXPECT_EQ(ByteOfColumn(mixed, 9), 6u);
    TextModel m;
    m.SetText(Gbk("中文\r\nab"), true);
    EXPECT_EQ(m.LineCharacters(1), 2u);
    EXPECT_EQ(m.LineText(1, 1), u"中");
    EXPECT_EQ(m.LineOfByte(4), 1);  // the break belongs to the line it ends
    EXPECT_EQ(m.LineOfByte(6), 2);
}

TEST(TextModel, InvalidLinesGiveEmptyResults) {
    TextModel m;
    m.SetText("one\r\ntwo", true);
    for (int line : {0, -1, 3}) {
        EXPECT_FALSE(m.ValidLine(line));
        EXPECT_EQ(m.LineText(line), u"");
        EXPECT_EQ(m.LineBytes(line), "");
        EXPECT_EQ(m.LineLength(line), 0u);
        EXPECT_EQ(m.LineRect(line), RectF{});
    }
    EXPECT_EQ(m.RangeText(5, 100), "two");
    EXPECT_EQ(m.RangeText(4, 2), "");
}

TEST(TextModel, DisplayTextMasksPasswordsAndTurnsSpacesIntoTabs) {
    TextModel m;
    m.SetText(Gbk("a b中"), false, EditMode::kPassword, "*");
    EXPECT_EQ(m.LineText(1, Text::npos, TextModel::LineView::kDisplay), u"****");
    EXPECT_EQ(m.LineText(1), u"a b中") << "the raw text stays";
    m.SetText(Gbk("a b中"), false, EditMode::kPassword, Gbk("●"));
    EXPECT_EQ(m.LineText(1, Text::npos, TextModel::LineView::kDisplay), u"●●●●");
    m.SetText("a b  c", false);
    EXPECT_EQ(m.LineText(1, Text::npos, TextModel::LineView::kDisplay), u"a\tb\t\tc");
}

class MeasuredModel : public ::testing::Test {
protected:
    void SetUp() override {
        ToolkitStartup();
        format_.SetTabStops(1, {8});
    }
    void Measure(TextModel& m, unsigned bars, RectF layout = {3, 4, 120, 60}) {
        m.Measure(nullptr, layout, DefaultFont(), format_, bars);
    }
    TextFormat format_{kFormatMeasureTrailingSpaces};
};

TEST_F(MeasuredModel, LinesStackAtTheSampleHeightUnlessTheyWrap) {
    TextModel m;
    m.SetText(Gbk("short\r\n这一行比布局宽得多所以会换行这一行比布局宽得多所以会换行\r\n"), true);
    Measure(m, kHorizontalBar | kVerticalBar);
    const float h = m.LineHeight();
    ASSERT_GT(h, 0);
    EXPECT_GT(m.SampleWidth(), 0);
    for (int i = 1; i <= 3; ++i) {
        EXPECT_EQ(m.LineRect(i).top, (i - 1) * h);
        EXPECT_EQ(m.LineRect(i).height, h);
        EXPECT_EQ(m.LineRect(i).left, 3) << "laid out at the layout's left with a horizontal bar";
    }
    EXPECT_EQ(m.TotalHeight(), 3 * h);
    EXPECT_GT(m.WidestLine(), 120);

    Measure(m, kVerticalBar);  // wrapping at the layout's width
    EXPECT_GT(m.LineRect(2).height, h);
    EXPECT_LE(m.WidestLine(), 120);
    EXPECT_EQ(m.LineRect(3).top, m.LineRect(2).Bottom());

    Measure(m, 0);
    EXPECT_EQ(m.LineRect(1).left, 0) << "without bars lines are laid out at (0, 0)";
}

TEST_F(MeasuredModel, AnEditMeasuresTheChangedLineAndKeepsTheOthers) {
    TextModel m;
    m.SetText("aaaa\r\nbb\r\ncccccc", true);
    Measure(m, kHorizontalBar);
    m.InsertAt(m.LineStart(2) + 2, "bbbbbbbbbbbbbbbbbbbb");
    Measure(m, kHorizontalBar);
    TextModel fresh;
    fresh.SetText(m.text(), true);
    Measure(fresh, kHorizontalBar);
    for (int i = 1; i <= 3; ++i) EXPECT_EQ(m.LineRect(i), fresh.LineRect(i)) << i;
    EXPECT_EQ(m.WidestLine(), fresh.WidestLine());
    m.DeleteRange(0, m.LineStart(3));
    Measure(m, kHorizontalBar);
    EXPECT_EQ(m.LineCount(), 1);
    EXPECT_EQ(m.WidestLine(), fresh.LineRect(3).width);
}

TEST_F(MeasuredModel, ASpaceAdvancesToTheNextEightPixelStop) {
    TextModel one, two;
    one.SetText("a b", false);
    two.SetText("a  b", false);
    Measure(one, 0);
    Measure(two, 0);
    // Each space is a tab: every one ends on a stop 8 pixels further.
    EXPECT_NEAR(two.LineRect(1).width - one.LineRect(1).width, 8, 1);
}

// A long line that does not wrap is laid out in pieces; its cells, its width
// and its drawing are those of the line laid out at once, before and after
// edits inside pieces, across their edges and ahead of tabs.
class LongLine : public MeasuredModel {
protected:
    // What one layout of the whole line gives, as the box asked before pieces.
    void ExpectAsOneLayout(const TextModel& m, const std::string& name) {
        const std::u16string shown = m.LineText(1, Text::npos, TextModel::LineView::kDisplay);
        const RectF rect = m.LineRect(1);
        std::optional<RectF> whole = MeasureText(nullptr, shown, DefaultFont(), format_, RectF{0, 0, 0, 0});
        ASSERT_TRUE(whole) << name;
        EXPECT_EQ(rect.width, whole->width) << name;
        std::optional<TextCells> ref = MeasureTextCells(nullptr, shown, DefaultFont(), format_, rect);
        ASSERT_TRUE(ref) << name;
        ASSERT_EQ(m.DisplayUnits(1), shown.size()) << name;
        // The caret's place and every width are exact. Pango gives Latin
        // letters that follow Chinese text a run a hundredth of a pixel
        // higher; in a piece of their own they keep their plain height.
        auto same = [](const std::optional<RectF>& a, const std::optional<RectF>& b) {
            return a && b && a->left == b->left && a->width == b->width && std::abs(a->top - b->top) < 0.02f &&
                   std::abs(a->height - b->height) < 0.02f;
        };
        int wrong = 0;
        for (std::size_t i = 0; i < shown.size() && wrong < 3; ++i) {
            std::optional<RectF> cell = m.CharCells(nullptr, DefaultFont(), format_, 1, static_cast<int>(i), 1);
            if (!same(cell, ref->cells[i])) {
                ++wrong;
                ADD_FAILURE() << name << ": cell " << i << " at " << (cell ? cell->left : -1) << " width "
                              << (cell ? cell->width : -1) << ", one layout has " << ref->cells[i]->left << " width "
                              << ref->cells[i]->width;
            }
        }
        // A selection's band spans the cells of its range.
        const int n = static_cast<int>(shown.size());
        EXPECT_TRUE(same(m.CharCells(nullptr, DefaultFont(), format_, 1, n / 3, n / 3),
                         MeasureCharRange(nullptr, shown, DefaultFont(), format_, n / 3, n / 3, rect)))
            << name;
        // Drawn in view from the middle of the line, as the whole line is drawn there.
        const float from = std::floor(rect.width / 2), to = from + 300;
        testing::Canvas pieces(300, 24), one(300, 24);
        for (auto* c : {&pieces, &one}) {
            cairo_translate(c->g(), -from, 0);
            cairo_rectangle(c->g(), from, 0, 300, 24);
            cairo_clip(c->g());
        }
        m.DrawLine(pieces.g(), DefaultFont(), format_, 1, 0xFF000000, 0, 2, from, to);
        DrawText(one.g(), RectF{0, 2, 0, 0}, shown, DefaultFont(), 0xFF000000, format_);
        EXPECT_TRUE(testing::SamePicture("long_line_" + name, pieces.surface.get(), one.surface.get())) << name;
    }
};

TEST_F(LongLine, PiecesMeasureAndDrawAsTheWholeLine) {
    auto times = [](const std::string& s, int n) {
        std::string out;
        while (n-- > 0) out += s;
        return out;
    };
    struct Case {
        const char* name;
        Text text;
        EditMode mode = EditMode::kNormal;
    } cases[] = {
        {"letters", times(std::string(99, 'a') + "b", 4)},
        {"kerning_pairs", times("AVATAR WAVE Type. To Yo LT ", 12)},
        {"kerning_without_spaces", times("AVAVTeToYaLTVA", 24)},
        {"ligatures", times("fi fl ffi office affluent ", 12)},
        {"chinese", times(Gbk("中文输入法测试，标点符号。"), 24)},
        {"mixed", times(Gbk("abc中文 def，ghi 磁力magnet:?xt=urn "), 10)},
        {"link", times("http://example.com/a/b?q=1&x=2#top ", 9)},
        {"invalid_gbk", times("ab\xFF\x81" "Ac\x80" "de \x81", 30)},
        {"password", times("secret words ", 24), EditMode::kPassword},
    };
    for (const Case& c : cases) {
        TextModel m;
        m.SetText(c.text, false, c.mode);
        Measure(m, 0);
        ASSERT_GT(m.PieceCount(1), 1u) << c.name << ": a long line is cut";
        ExpectAsOneLayout(m, c.name);
        // Edits: inside a piece, ahead of every tab, across piece edges,
        // at the end and the start, each measured as the text now stands.
        struct Edit {
            std::size_t column, erase;
            const char* insert;
        } edits[] = {{150, 0, "x"}, {3, 0, " "}, {60, 90, ""}, {64, 0, "AV"}, {9999, 0, "Yo."}, {0, 1, ""},
                     {120, 0, " To"}, {100, 0, "fffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff"}};
        for (const Edit& e : edits) {
            const std::string_view text = m.text();
            const std::size_t at = ByteOfColumn(text, e.column);
            m.DeleteRange(at, ByteOfColumn(text, e.column + e.erase));
            m.InsertAt(at, e.insert);
            Measure(m, 0);
            ExpectAsOneLayout(m, std::string(c.name) + "_after_" + std::to_string(e.column) + "_" + e.insert);
        }
    }
}

}  // namespace
}  // namespace vidmora::toolkit
