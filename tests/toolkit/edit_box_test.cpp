// Edit boxes driven by real input on a real host window: typing and keys,
// mouse selection, the clipboard both ways, the input method, password and
// number boxes, the context menu and scrolling.
#include "toolkit/controls/edit_box.h"

#include <X11/keysym.h>

#include "tests/toolkit/edit_box_fixture.h"
#include "tests/support/clipboard_owner.h"
#include "tests/support/temp_dir.h"
#include "tests/toolkit/canvas.h"
#include "toolkit/controls/scroll_bar.h"
#include "text/encoding.h"

namespace vidmora::toolkit {
namespace {

using testing::EditBoxHostTest;

// Each test gets a new host window, toolkit and desktop services from the fixture's SetUp. Boxes
// made with MakeBox stay in the fixture's list until TearDown clears it, so references to them
// stay valid for the whole test.
class EditBoxTest : public EditBoxHostTest {};

// Positions are {line, column}, with lines counted from 1 and columns from 0. For "shift range
// keeps its anchor": Home, Right, Right puts the caret at column 2. Two shift+Right moves take the
// caret to 4 while the anchor stays at 2. Then shift+Left brings the caret back to 3, giving
// anchor {1,2} and caret {1,3}.
TEST_F(EditBoxTest, KeysEditAndSelect) {
    struct Case {
        const char* name;
        const char* text;
        bool multi_line;
        std::vector<std::string> keys;  // "=text" types the text
        const char* result;
        TextPosition anchor, caret;
    } cases[] = {
        {"typing", "", false, {"=hello"}, "hello", {1, 5}, {1, 5}},
        {"backspace at the end", "hello", false, {"End", "BackSpace"}, "hell", {1, 4}, {1, 4}},
        {"backspace at the start", "hello", false, {"Home", "BackSpace"}, "hello", {1, 0}, {1, 0}},
        {"delete without a selection", "hello", false, {"Home", "Delete"}, "hello", {1, 0}, {1, 0}},
        {"shift selection deleted", "hello", false, {"Home", "shift+Right", "shift+Right", "Delete"}, "llo", {1, 0}, {1, 0}},
        {"typing over a selection", "hello", false, {"End", "shift+Home", "=x"}, "x", {1, 1}, {1, 1}},
        {"select all", "abc", false, {"ctrl+a", "BackSpace"}, "", {1, 0}, {1, 0}},
        {"shift range keeps its anchor", "abcdef", false,
         {"Home", "Right", "Right", "shift+Right", "shift+Right", "shift+Left"}, "abcdef", {1, 2}, {1, 3}},
        {"arrow without shift collapses", "abcdef", false, {"Home", "shift+End", "Left"}, "abcdef", {1, 5}, {1, 5}},
        {"enter in a single line", "ab", false, {"End", "Return"}, "ab", {1, 2}, {1, 2}},
        {"enter in a multi-line box", "ab\r\ncd", true, {"Down", "End", "Return", "=x"}, "ab\r\ncd\r\nx", {3, 1}, {3, 1}},
        {"left crosses to the line above", "ab\r\ncd", true, {"Down", "Home", "Left"}, "ab\r\ncd", {1, 2}, {1, 2}},
        {"backspace joins lines", "ab\r\ncd", true, {"Down", "Home", "BackSpace"}, "abcd", {1, 2}, {1, 2}},
        {"down keeps the column within the line", "abcdef\r\nx", true, {"End", "Down"}, "abcdef\r\nx", {2, 1}, {2, 1}},
    };
    for (const Case& c : cases) {
        EditBoxOptions o;
        o.multi_line = c.multi_line;
        // Multi-line cases get a 120-pixel-high box so several lines fit in view. One-line cases
        // use a 26-pixel strip at the same left edge.
        EditBox& box = MakeBox(c.text, o, c.multi_line ? RectF{20, 60, 300, 120} : RectF{20, 20, 300, 26});
        // Focus comes only from a real pointer click at column 0. The assertion stops the case if
        // focus did not arrive, because the keys would then land elsewhere.
        ClickOn(box, {1, 0});
        ASSERT_TRUE(box.IsFocused()) << c.name;
        for (const std::string& k : c.keys) {
            // A leading '=' means the rest is typed as text through xdotool. Anything else is a
            // key name passed to Key, such as "shift+Right".
            if (k[0] == '=')
                Type(k.substr(1));
            else
                Key(k);
        }
        EXPECT_EQ(box.EditText(), c.result) << c.name;
        EXPECT_EQ(box.anchor(), c.anchor) << c.name;
        EXPECT_EQ(box.caret(), c.caret) << c.name;
        // Every case makes its box at the same rectangle. Destroying this one first means the next
        // case's click reaches the new box.
        box.Destroy();
    }
}

// The callback's second argument is the box's own handle. EditText with true replaces the text and
// moves the caret to the end, and it must not count as an edit. After that, the typed "1" and the
// BackSpace are two edits. Delete at the end with nothing selected changes nothing, so the count
// stays at 2.
TEST_F(EditBoxTest, TextChangesAreReportedForTheUsersEditsOnly) {
    EditBox& box = MakeBox("ab");
    int changes = 0;
    ControlHandle seen = 0;
    box.OnTextChange([&](ControlHandle, ControlHandle b) {
        ++changes;
        seen = b;
    });
    box.EditText("xyz", true);
    EXPECT_EQ(changes, 0) << "setting the text is not a user's edit";
    EXPECT_EQ(box.caret(), (TextPosition{1, 3})) << "the caret went to the end";
    ClickOn(box, {1, 3});
    Type("1");
    Key("BackSpace");
    Key("Delete");  // nothing selected: nothing happens
    EXPECT_EQ(changes, 2);
    EXPECT_EQ(seen, box.CreatedHandle());
}

TEST_F(EditBoxTest, MouseSelectsByDragWordAndLine) {
    EditBox& box = MakeBox("abc123-def ghi");
    ClickOn(box, {1, 2});
    EXPECT_EQ(box.caret(), (TextPosition{1, 2}));
    EXPECT_EQ(box.anchor(), box.caret());

    // Dragging from column 1 to column 9 leaves the anchor at 1 and the caret at 9. The selection
    // is therefore characters 1 to 8 of "abc123-def ghi", which is "bc123-de".
    platform::Point from = PointOf(box, {1, 1}), to = PointOf(box, {1, 9});
    MoveTo(from.x, from.y);
    Press();
    MoveTo(to.x, to.y);
    Release();
    EXPECT_EQ(box.anchor(), (TextPosition{1, 1}));
    EXPECT_EQ(box.caret(), (TextPosition{1, 9}));
    EXPECT_EQ(box.SelectedText(), "bc123-de");

    // A double click inside a word of letters and digits stops at the hyphen.
    platform::Point word = PointOf(box, {1, 3});
    // PointOf gives window coordinates. For MovePointer they are offset by kLeft and kTop, as they
    // are for xdotool further on.
    MovePointer(kLeft + word.x, kTop + word.y);
    Click();
    Click();
    // The pause lets both clicks be handled as a double click before the selection is read. The
    // third click comes right after it, so it still counts as part of the same burst.
    Settle(100);
    EXPECT_EQ(box.SelectedText(), "abc123");
    // A third press soon after selects the whole line.
    Click();
    Settle(100);
    EXPECT_EQ(box.SelectedText(), "abc123-def ghi");
}

// XclipCopies puts UTF-8 on the clipboard and waits until our side reads it back as GBK, so the
// box's text is compared in GBK. XclipPastes reads UTF-8 again. The final cut of the six
// characters "start " checks both the text that remains and what the clipboard holds.
TEST_F(EditBoxTest, ClipboardRoundTripsWithXclip) {
    EditBox& box = MakeBox("start ");
    ClickOn(box, {1, 6});
    XclipCopies("磁力 magnet:?xt=1");
    Key("ctrl+v");
    EXPECT_EQ(box.EditText(), Gbk("start 磁力 magnet:?xt=1"));

    Key("Home");
    Key("shift+End");
    Key("ctrl+c");
    EXPECT_EQ(XclipPastes(), "start 磁力 magnet:?xt=1");

    Key("Home");
    for (int i = 0; i < 6; ++i) Key("shift+Right");
    Key("ctrl+x");
    EXPECT_EQ(box.EditText(), Gbk("磁力 magnet:?xt=1"));
    EXPECT_EQ(XclipPastes(), "start ");
}

TEST_F(EditBoxTest, APasteFromASlowOwnerLandsBeforeTheKeysTypedAfterIt) {
    EditBox& box = MakeBox("start ");
    ClickOn(box, {1, 6});
    // This owner answers the clipboard request only after 1500 ms. The keys typed in the meantime
    // must queue behind the pending paste rather than overtake it.
    vidmora::testing::ClipboardOwner owner(server_.Name(), "慢粘贴", std::chrono::milliseconds(1500));
    ASSERT_TRUE(owner.Owning());
    Key("ctrl+v");
    Type("xy");
    // The test only means something if typing finished before the owner answered. If it did not,
    // the order of paste and keys would not be tested at all.
    ASSERT_EQ(owner.Answered(), 0) << "typing took longer than the owner's delay";
    EXPECT_EQ(box.EditText(), "start ") << "neither the text nor the keys typed after it are in yet";
    // The wait of up to 5000 ms covers the owner's 1500 ms delay. Settle then lets the queued "xy"
    // arrive after the pasted text.
    ASSERT_TRUE(PumpUntil([&] { return box.EditText() != "start "; }, 5000));
    Settle();
    EXPECT_EQ(box.EditText(), Gbk("start 慢粘贴xy"));
}

// Ten digits are appended until the string reaches the size, which is exactly 10000 appends and
// 100000 characters. The caret ends at column 100000. A negative scroll_x means the text has been
// moved left so the caret is in view.
TEST_F(EditBoxTest, AHundredThousandCharacterPasteArrivesWhole) {
    EditBox& box = MakeBox();
    std::string big;
    while (big.size() < 100000) big += "0123456789";
    ClickOn(box, {1, 0});
    XclipCopies(big);
    Key("ctrl+v");
    EXPECT_EQ(box.EditText().size(), 100000u);
    EXPECT_EQ(box.caret(), (TextPosition{1, 100000}));
    EXPECT_LT(box.scroll_x(), 0) << "the view follows the caret to the end";
    Type("!");
    EXPECT_EQ(box.EditText().back(), '!');
}

TEST_F(EditBoxTest, LineBreaksOfPastedTextFollowTheBox) {
    EditBoxOptions multi;
    multi.multi_line = true;
    // Both boxes paste the same clipboard contents, which XclipCopies sets once below.
    EditBox& many = MakeBox({}, multi, {20, 60, 300, 120});
    EditBox& one = MakeBox();
    ClickOn(many, {1, 0});
    XclipCopies("one\ntwo");
    Key("ctrl+v");
    EXPECT_EQ(many.EditText(), "one\r\ntwo") << "a line feed of this system becomes the box's break";
    ClickOn(one, {1, 0});
    Key("ctrl+v");
    EXPECT_EQ(one.EditText(), "one") << "a single-line box keeps the first line";
}

// The cases show which characters each mode keeps. Integer mode keeps digits and '-' but drops
// letters and '.': "1a-2.3" becomes "1-23". Decimal mode keeps the first '.' and the '/' but drops
// 'x' and the second '.'. The read-only box starts with "r", so a change made by typing would
// show.
TEST_F(EditBoxTest, NumberBoxesAcceptTheirCharactersOnly) {
    struct Case {
        EditMode mode;
        const char* typed;
        const char* kept;
    } cases[] = {
        {EditMode::kInteger, "1a-2.3", "1-23"},
        {EditMode::kDecimal, "1x-2.3.4/", "1-2.34/"},
        {EditMode::kNormal, "a b", "a b"},
        {EditMode::kReadOnly, "abc", "r"},
    };
    for (const Case& c : cases) {
        EditBoxOptions o;
        o.mode = c.mode;
        EditBox& box = MakeBox(c.mode == EditMode::kReadOnly ? "r" : "", o);
        ClickOn(box, {1, 0});
        Type(c.typed);
        EXPECT_EQ(box.EditText(), c.kept) << c.typed;
        box.Destroy();
    }
}

// shift+End selects the whole text, so the cut and the BackSpace would each remove all of it if
// the box allowed edits. The copy that follows must still deliver the full text.
TEST_F(EditBoxTest, ReadOnlyBoxesCopyButNeverChange) {
    EditBoxOptions o;
    o.mode = EditMode::kReadOnly;
    EditBox& box = MakeBox("fixed text", o);
    ClickOn(box, {1, 0});
    Key("shift+End");
    Key("ctrl+x");
    Key("BackSpace");
    EXPECT_EQ(box.EditText(), "fixed text");
    Key("ctrl+c");
    EXPECT_EQ(XclipPastes(), "fixed text");
}

// EditText holds the real characters, while the display view of the line shows one '*' for each
// character. The clipboard is primed with "before" so that a refused copy can be told apart from
// an empty one.
TEST_F(EditBoxTest, PasswordBoxesMaskAndRefuseCopyAndTheMenu) {
    EditBoxOptions o;
    o.mode = EditMode::kPassword;
    EditBox& box = MakeBox({}, o);
    ClickOn(box, {1, 0});
    Type("s3cret");
    EXPECT_EQ(box.EditText(), "s3cret");
    EXPECT_EQ(box.model().LineText(1, Text::npos, TextModel::LineView::kDisplay), u"******");
    platform::SetClipboardText("before");
    Key("ctrl+a");
    Key("ctrl+c");
    EXPECT_EQ(vidmora::testing::ReadClipboard(), "before");
    bool opened = false;
    // If the menu does open, its window is destroyed at once so the test cannot hang. The flag
    // records that it opened.
    WhenMenuOpens([&](platform::Window& w) {
        opened = true;
        w.Destroy();
    });
    platform::Point p = PointOf(box, {1, 2});
    // The right click is sent through xdotool as button 3. Settle(200) gives a menu time to appear
    // before the watch stops.
    Xdotool({"mousemove", std::to_string(kLeft + p.x), std::to_string(kTop + p.y), "click", "3"});
    Settle(200);
    StopWatchingMenu();
    EXPECT_FALSE(opened);
}

TEST_F(EditBoxTest, ThePointerFollowsTheTextWithAnIBeam) {
    EditBox& box = MakeBox("x");
    EXPECT_EQ(box.cursor(), platform::IDC_IBEAM);
    EXPECT_EQ(box.kind(), ControlKind::kEditBox);
}

// The first box keeps focus while the second box is right-clicked. The second box already has
// columns 0 to 6 ("second") selected, and the clipboard is empty.
TEST_F(EditBoxTest, TheContextMenuCommandsTheBoxThatWasRightClicked) {
    EditBox& first = MakeBox("first");
    EditBox& second = MakeBox("second box", {}, {20, 60, 300, 26});
    ClickOn(first, {1, 0});
    ASSERT_TRUE(first.IsFocused());
    second.Select({1, 0}, {1, 6});
    platform::SetClipboardText("");

    std::vector<int> states;
    WhenMenuOpens([&](platform::Window&) {
        PopupMenu* menu = EditMenu();
        for (int i = 1; i <= menu->Count(); ++i) states.push_back(menu->MenuItemState(i));
        // Pressing "c" inside the menu's own loop picks the copy row. Picking it also closes the
        // menu.
        Xdotool({"key", "c"});  // the copy row's underlined letter
    });
    platform::Point p = PointOf(second, {1, 3});
    Xdotool({"mousemove", std::to_string(kLeft + p.x), std::to_string(kTop + p.y), "click", "3"});
    // The wait ends once the states have been read and the menu window is gone. That proves the
    // key press closed the menu. The copy must then have acted on the box that was right-clicked,
    // not on the focused one.
    ASSERT_TRUE(PumpUntil([&] { return !states.empty() && EditMenu()->window() == nullptr; }));
    StopWatchingMenu();
    // Cut and copy follow the selection, paste the clipboard, select all the text.
    EXPECT_EQ(states, (std::vector<int>{kItemNormal, kItemNormal, kItemDisabled, kItemNormal, kItemNormal}));
    EXPECT_TRUE(second.IsFocused());
    EXPECT_EQ(XclipPastes(), "second");
}

// A free key types 中 through the X library's own input method: text beyond
// ASCII comes as a finished composition, not as characters. The key is
// given its character before our connection reads the keyboard map.
class ChineseInput : public EditBoxHostTest {
protected:
    // The server is started and the spare key mapped in the constructor, before the fixture's
    // SetUp connects. That way our connection reads a keyboard map that already holds the new
    // character. Setting XMODIFIERS to "@im=none" makes Xlib use its own built-in input method
    // rather than an external server.
    ChineseInput() {
        server_.Start();
        ::Display* d = server_.Connect();
        free_key_ = platform::testing::MapSpareKey(d, {0x1004E2D});  // 中
        XCloseDisplay(d);
        xmodifiers_.Set("@im=none");
    }
    vidmora::testing::EnvironmentGuard xmodifiers_{"XMODIFIERS"};
    KeyCode free_key_ = 0;
};

TEST_F(ChineseInput, ArrivesFinishedAtTheCaret) {
    ASSERT_NE(free_key_, 0);
    ASSERT_TRUE(platform::InstallInputMethod());
    EditBox& box = MakeBox("ab");
    ClickOn(box, {1, 1});
    // The press and release go through XTest on the input connection. XSync flushes them to the
    // server before the loop is pumped.
    XTestFakeKeyEvent(input_, free_key_, True, CurrentTime);
    XTestFakeKeyEvent(input_, free_key_, False, CurrentTime);
    XSync(input_, False);
    ASSERT_TRUE(PumpUntil([&] { return box.EditText().size() > 2; }));
    // The caret was at column 1, between 'a' and 'b'. The one composed character moves it to
    // column 2. Columns count characters, even though EditText grew by more than one byte.
    EXPECT_EQ(box.EditText(), Gbk("a中b"));
    EXPECT_EQ(box.caret(), (TextPosition{1, 2}));
}

// Focusing the integer box must turn the window's input method off. Moving focus to the plain box
// must turn it back on.
TEST_F(EditBoxTest, PasswordAndNumberBoxesSwitchTheInputMethodOffWhileFocused) {
    ASSERT_TRUE(platform::InstallInputMethod());
    EditBoxOptions o;
    o.mode = EditMode::kInteger;
    EditBox& digits = MakeBox({}, o);
    EditBox& plain = MakeBox({}, {}, {20, 60, 300, 26});
    ClickOn(digits, {1, 0});
    EXPECT_FALSE(platform::InputMethodEnabled(*window_));
    ClickOn(plain, {1, 0});
    EXPECT_TRUE(platform::InputMethodEnabled(*window_));
}

TEST_F(EditBoxTest, TheWheelScrollsAMultiLineBoxThreeLinesANotch) {
    EditBoxOptions o;
    o.multi_line = true;
    Text text;
    // The text is forty lines, each ending in CR LF, so it is much taller than the 120-pixel box.
    for (int i = 1; i <= 40; ++i) text += "line " + std::to_string(i) + "\r\n";
    EditBox& box = MakeBox(text, o, {20, 20, 300, 120});
    ClickOn(box, {1, 0});
    const float line = box.model().LineHeight();
    // Button 5 is one notch of the wheel down, and it scrolls three line heights. The two notches
    // up that follow would go three lines above the top, but the scroll is clamped at 0.
    Xdotool({"click", "5"});
    Settle();
    EXPECT_EQ(box.scroll_y(), -3 * line);
    EXPECT_GT(box.first_visible_line(), 1);
    Xdotool({"click", "4"});
    Xdotool({"click", "4"});
    Settle();
    EXPECT_EQ(box.scroll_y(), 0) << "never above the first line";
    // Select all puts the caret at the end, so the view scrolls by the whole overflow, which is
    // the total height minus the view height. The bar's position and maximum are measured in the
    // same pixels, with the sign reversed.
    Key("ctrl+a");
    EXPECT_EQ(box.scroll_y(), -(box.model().TotalHeight() - box.layout_rect().height))
        << "select all shows the end";
    ASSERT_NE(box.vertical_bar(), nullptr);
    EXPECT_EQ(box.vertical_bar()->Position(), static_cast<int>(-box.scroll_y())) << "the bar follows the text";
    EXPECT_EQ(box.vertical_bar()->Maximum(), static_cast<int>(box.model().TotalHeight() - box.layout_rect().height));
}

TEST_F(EditBoxTest, TheScrollBarsOfAMultiLineBoxMoveTheText) {
    EditBoxOptions o;
    o.multi_line = true;
    Text text;
    for (int i = 1; i <= 30; ++i) text += "a rather long line number " + std::to_string(i) + " of the text\r\n";
    EditBox& box = MakeBox(text, o, {20, 20, 200, 120});
    ScrollBar* vertical = box.vertical_bar();
    ScrollBar* horizontal = box.horizontal_bar();
    ASSERT_TRUE(vertical && horizontal);
    // The vertical bar starts where the text area ends.
    EXPECT_EQ(vertical->bounds().left, box.bounds().left + box.layout_rect().Right());
    EXPECT_GT(horizontal->Maximum(), 0) << "the widest line is wider than the box";
    // Holding the lower arrow steps the text down a line at a time.
    const RectF arrow = vertical->second_arrow();
    // The pointer is put at the centre of the lower arrow. Holding it for 350 ms lets it repeat,
    // and scroll_y must then equal the bar's position with the sign reversed.
    MoveTo(int(vertical->bounds().left + arrow.left + arrow.width / 2),
           int(vertical->bounds().top + arrow.top + arrow.height / 2));
    Press();
    Settle(350);
    Release();
    EXPECT_LT(box.scroll_y(), 0);
    EXPECT_EQ(box.scroll_y(), -static_cast<float>(vertical->Position()));
    EXPECT_GT(box.first_visible_line(), 1);
}

TEST_F(EditBoxTest, AKeystrokeRedrawsItsLineAsAWholeRepaintWould) {
    EditBoxOptions o;
    o.multi_line = true;
    EditBox& box = MakeBox("first line\r\nsecond line\r\nthird line", o, {20, 20, 300, 120});
    // The click goes just after "second". Typing X, erasing it and typing YZ makes three one-line
    // repaints.
    ClickOn(box, {2, 6});
    Type("X");
    Key("BackSpace");
    Type("YZ");
    ASSERT_EQ(box.EditText(), "first line\r\nsecondYZ line\r\nthird line");
    // The canvas after the one-line repaints, against a full repaint.
    cairo_surface_t* canvas = box.surface();
    cairo_surface_flush(canvas);
    SurfacePtr after_keys = MakeArgbSurface(cairo_image_surface_get_width(canvas), cairo_image_surface_get_height(canvas));
    {
        ContextPtr cr = MakeGraphics(after_keys.get());
        // SOURCE replaces each pixel, including its alpha, rather than blending. The snapshot is
        // therefore an exact copy of the canvas as the keystrokes left it.
        cairo_set_operator(cr.get(), CAIRO_OPERATOR_SOURCE);
        cairo_set_source_surface(cr.get(), canvas, 0, 0);
        cairo_paint(cr.get());
    }
    // A full repaint over the same canvas must give the same picture as the one-line repaints did.
    box.Paint();
    EXPECT_TRUE(testing::SamePicture("edit_box_line_repaint", box.surface(), after_keys.get()));
}

}  // namespace
}  // namespace vidmora::toolkit
