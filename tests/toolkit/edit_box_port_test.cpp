// The edit box reaches the clipboard and the keyboard's state only through
// its window port: on the in-memory port, with no X server, cut, copy and
// paste use the port's clipboard and a Ctrl held down (as the port reports
// it) turns letters into commands.
#include <gtest/gtest.h>

#include "tests/toolkit/memory_host_fixture.h"
#include "toolkit/controls/edit_box.h"
#include "text/encoding.h"
#include "toolkit/core/resources.h"
#include "toolkit/core/text_drawing.h"

namespace vidmora::toolkit::testing {
namespace {

class EditBoxOnThePort : public MemoryHostTest {
protected:
    void SetUp() override {
        ToolkitStartup();
        MemoryHostTest::SetUp();
    }
    void TearDown() override {
        box.reset();
        MemoryHostTest::TearDown();
    }
    EditBox& MakeBox(const Text& text, EditMode mode = EditMode::kNormal) {
        box = std::make_unique<EditBox>();
        EditBoxOptions o;
        o.mode = mode;
        EXPECT_NE(box->CreateEditBox(window.get(), 10, 10, 200, 24, text, o), 0u);
        window->Pump();
        return *box;
    }
    std::unique_ptr<EditBox> box;
};

TEST_F(EditBoxOnThePort, CutCopyAndPasteUseThePortsClipboard) {
    struct Case {
        EditMode mode;
        int command;
        const char* clipboard_before;
        const char* text_after;
        const char* clipboard_after;
    };
    const Case cases[] = {
        {EditMode::kNormal, 'C', "old", "some text", "some text"},
        {EditMode::kNormal, 'X', "old", "", "some text"},
        {EditMode::kNormal, 'V', "pasted", "pasted", "pasted"},  // the selection is replaced
        {EditMode::kReadOnly, 'X', "old", "some text", "old"},  // a read-only box never cuts
        {EditMode::kReadOnly, 'C', "old", "some text", "some text"},  // but copies
        {EditMode::kPassword, 'C', "old", "some text", "old"},  // no copy of a password
    };
    for (const Case& c : cases) {
        EditBox& b = MakeBox("some text", c.mode);
        window->clipboard = c.clipboard_before;
        b.RunCommand('A');
        b.RunCommand(c.command);
        window->Pump();  // the clipboard's text comes through the loop
        EXPECT_EQ(b.EditText(), c.text_after) << char(c.command) << " mode " << int(c.mode);
        EXPECT_EQ(window->clipboard, c.clipboard_after) << char(c.command) << " mode " << int(c.mode);
    }
}

TEST_F(EditBoxOnThePort, ACtrlHeldAsThePortReportsItMakesLettersCommands) {
    EditBox& b = MakeBox("abc");
    window->clipboard = "XY";
    host->input().FocusControl(b.CreatedHandle(), FocusBy::kProgram);
    // The box saw no key event of Ctrl: only the port can tell it is down.
    window->Send(platform::WM_KEYDOWN, 'V', 0);
    EXPECT_EQ(b.EditText(), "abc") << "a key press alone types nothing";
    window->keys_down.insert(platform::VK_CONTROL);
    window->Send(platform::WM_KEYDOWN, 'V', 0);
    window->keys_down.clear();
    window->Pump();
    EXPECT_NE(b.EditText().find("XY"), Text::npos) << b.EditText();
}

TEST_F(EditBoxOnThePort, APasteLandsWhenTheTextComesAndNotInABoxGoneMeanwhile) {
    EditBox& b = MakeBox("ab");
    window->clipboard = "XY";
    b.Select({1, 1}, {1, 1});
    b.RunCommand('V');
    EXPECT_EQ(b.EditText(), "ab") << "nothing before the text has come";
    window->Pump();
    EXPECT_EQ(b.EditText(), "aXYb");

    // A box destroyed before the text comes gets nothing, and neither does
    // a new box made in its place meanwhile.
    b.RunCommand('V');
    box.reset();
    EditBox& again = MakeBox("cd");
    window->Pump();
    EXPECT_EQ(again.EditText(), "cd");
}

// A one-line box holding a long line keeps the cells of its pieces: after
// every edit, scroll and selection the caret stands where one layout of the
// whole line puts it, a click there finds the caret's column, and the
// selection is painted under the characters it holds.
TEST_F(EditBoxOnThePort, TheCaretOfALongLineStandsWhereOneLayoutPutsIt) {
    Text text;
    for (int i = 0; i < 12; ++i) text += Gbk("AVATAR 中文 Type.To WAVE office ");
    EditBox& b = MakeBox(text);
    host->input().FocusControl(b.CreatedHandle(), FocusBy::kProgram);
    ASSERT_GT(b.model().PieceCount(1), 1u);
    // The box's own format: trailing spaces measured, a tab stop every 8 pixels.
    TextFormat format(kFormatNoFontFallback | kFormatMeasureTrailingSpaces | kFormatNoClip);
    format.SetTrimming(kTrimNone);
    format.SetTabStops(1, {8});
    struct Step {
        const char* name;
        std::vector<int> keys;  // characters, or key codes above 255
        bool shift = false;
        int selected = 0;  // characters selected left of the caret
    } steps[] = {
        {"end scrolls right", {256 + platform::VK_END}},
        {"typing at the end", {'Y', 'o', '.'}},
        {"backspace", {256 + platform::VK_BACK}},
        {"home scrolls back", {256 + platform::VK_HOME}},
        {"a space ahead of every tab", {256 + platform::VK_RIGHT, 256 + platform::VK_RIGHT, ' '}},
        {"typing inside a piece", {256 + platform::VK_RIGHT, 'W', 'A'}},
        {"end again", {256 + platform::VK_END}},
        {"a selection after scrolling", {256 + platform::VK_LEFT, 256 + platform::VK_LEFT, 256 + platform::VK_LEFT}, true, 3},
        {"typing over it", {'V'}},
        {"left past the view's edge", std::vector<int>(60, 256 + platform::VK_LEFT)},
        {"deleting across pieces", std::vector<int>(70, 256 + platform::VK_BACK)},
    };
    for (const Step& step : steps) {
        if (step.shift) window->keys_down.insert(platform::VK_SHIFT);
        for (int k : step.keys) {
            if (k > 255)
                window->Send(platform::WM_KEYDOWN, k - 256, 0);
            else
                window->Send(platform::WM_CHAR, k, 0);
        }
        window->keys_down.clear();
        const std::u16string shown = b.model().LineText(1, Text::npos, TextModel::LineView::kDisplay);
        std::optional<TextCells> whole = MeasureTextCells(nullptr, shown, b.font(), format, b.model().LineRect(1));
        ASSERT_TRUE(whole) << step.name;
        const int column = b.caret().column;
        const float x = column > 0 ? whole->cells[column - 1]->Right() : 0;
        EXPECT_EQ(b.caret_rect().left, b.layout_rect().left + b.scroll_x() + x) << step.name;
        EXPECT_GE(b.caret_rect().left, b.layout_rect().left) << step.name << ": the caret is in view";
        EXPECT_LE(b.caret_rect().left, b.layout_rect().Right()) << step.name << ": the caret is in view";
        const float mid = b.bounds().top + b.caret_rect().top + b.caret_rect().height / 2;
        EXPECT_EQ(b.PositionFromPoint(b.bounds().left + b.caret_rect().left, mid), b.caret()) << step.name;
        EXPECT_EQ(b.anchor().column, column + step.selected) << step.name;
        if (step.selected > 0) {
            // The middle of the character left of the caret shows the selection's blue.
            const RectF cell = *whole->cells[column];
            const int px = static_cast<int>(b.layout_rect().left + b.scroll_x() + cell.left + cell.width / 2);
            const int py = static_cast<int>(b.caret_rect().top + b.caret_rect().height / 2);
            EXPECT_EQ(Channel(PixelOf(b.surface(), px, py), 0), 0xFF) << step.name;
        }
    }
}

}  // namespace
}  // namespace vidmora::toolkit::testing
