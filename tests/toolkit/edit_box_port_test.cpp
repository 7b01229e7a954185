// The edit box reaches the clipboard and the keyboard's state only through
// its window port: on the in-memory port, with no X server, cut, copy and
// paste use the port's clipboard and a Ctrl held down (as the port reports
// it) turns letters into commands.
#include <gtest/gtest.h>

#include "tests/toolkit/memory_host_fixture.h"
#include "toolkit/controls/edit_box.h"
#include "toolkit/core/resources.h"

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

}  // namespace
}  // namespace vidmora::toolkit::testing
