// The control tree: creation, moving with descendants, destruction and
// re-creation, hit testing, the handler table and the order of dispatch.
#include <gtest/gtest.h>

#include "tests/toolkit/memory_host_fixture.h"
#include "toolkit/core/control.h"

namespace vidmora::toolkit::testing {
namespace {

using ControlTree = MemoryHostTest;

// Keeps only the event codes, in arrival order, so a test can compare sequences without the word
// arguments.
std::vector<unsigned> Events(const BoxControl& box) {
    std::vector<unsigned> e;
    for (const auto& r : box.received) e.push_back(r.event);
    return e;
}

// Later-created top-level boxes go after earlier ones, so a is the host's first control and b its
// last. The child, created under a, becomes a's first child and reports the same host window as
// its parent.
TEST_F(ControlTree, CreationLinksSiblingsAndChildrenAndRunsCreateThenPaint) {
    auto a = Box({10, 10, 50, 50});
    auto b = Box({70, 10, 50, 50});
    auto child = Box({15, 15, 20, 20}, 0xFF00FF00, a->CreatedHandle());

    EXPECT_EQ(host->first_control(), a->CreatedHandle());
    EXPECT_EQ(host->last_control(), b->CreatedHandle());
    EXPECT_EQ(a->next_sibling(), b->CreatedHandle());
    EXPECT_EQ(b->previous_sibling(), a->CreatedHandle());
    EXPECT_EQ(a->first_child(), child->CreatedHandle());
    EXPECT_EQ(child->GetParent(), a->CreatedHandle());
    EXPECT_EQ(child->GetHostWindow(), window.get());
    ASSERT_GE(child->received.size(), 2u);
    EXPECT_EQ(child->received[0].event, platform::WM_CREATE);
    EXPECT_EQ(child->received[1].event, platform::WM_PAINT);

    // Creating again on a live slot changes nothing.
    auto before = a->bounds();
    // A second Create on a live slot returns the existing handle and ignores the new rectangle and
    // kind, so the bounds are checked against the saved value.
    EXPECT_EQ(a->Create(window.get(), {0, 0, 5, 5}, ControlKind::kTextLabel), a->CreatedHandle());
    EXPECT_EQ(a->bounds(), before);
}

// Two ways to fail. The parent is a slot that was never created, or the target window has no host
// attached. In both cases Create returns 0 and CreatedHandle stays 0.
TEST_F(ControlTree, CreationUnderAControlThatIsNotLiveFails) {
    BoxControl never_created;
    BoxControl box;
    EXPECT_EQ(box.Create(never_created.SlotHandle(), {0, 0, 10, 10}, ControlKind::kTextLabel), 0u);
    EXPECT_EQ(box.CreatedHandle(), 0u);
    // The slot handle exists before any successful Create, so SlotHandle and CreatedHandle differ
    // until creation succeeds.
    EXPECT_NE(box.SlotHandle(), 0u);
    MemoryWindow bare(100, 100);  // a window without a host
    EXPECT_EQ(box.Create(&bare, {0, 0, 10, 10}, ControlKind::kTextLabel), 0u);
}

// Moving the parent from (10, 10) to (20, 15) is an offset of (+10, +5). The child goes from (20,
// 20) to (30, 25) and the grandchild from (30, 30) to (40, 35), with all sizes kept. The parent
// records its old rectangle and gets EvMoved once.
TEST_F(ControlTree, MovingAParentMovesEveryDescendantBySameOffset) {
    auto parent = Box({10, 10, 100, 100});
    auto child = Box({20, 20, 50, 50}, 0xFF00FF00, parent->CreatedHandle());
    auto grandchild = Box({30, 30, 10, 10}, 0xFF0000FF, child->CreatedHandle());
    parent->Move(20, 15);
    EXPECT_EQ(parent->bounds(), (RectF{20, 15, 100, 100}));
    EXPECT_EQ(child->bounds(), (RectF{30, 25, 50, 50}));
    EXPECT_EQ(grandchild->bounds(), (RectF{40, 35, 10, 10}));
    EXPECT_EQ(parent->previous_bounds(), (RectF{10, 10, 100, 100}));
    EXPECT_EQ(parent->Count(EvMoved), 1);
}

// The window hook counts EvMoved for the whole window. Moving to the same bounds, or setting Left
// to the current 10, sends nothing. Left(11) sends exactly one.
TEST_F(ControlTree, MoveToTheCurrentPlaceSendsNothing) {
    auto box = Box({10, 10, 40, 40});
    int moved = 0;
    host->SetWindowHook([&](Word, Word message) {
        if (message == EvMoved) ++moved;
        return -1;
    });
    box->Move(10, 10, 40, 40);
    box->Left(10);
    EXPECT_EQ(moved, 0);
    box->Left(11);
    EXPECT_EQ(moved, 1);
}

// Forget is called first so that received starts with the resize. The resize arrives as
// EvSizeChanged with the new width in wparam and the new height in lparam, then a paint, then
// EvMoved. A surfaceless control keeps its 1-pixel-wide surface while Width reports the new 80.
TEST_F(ControlTree, ResizingRemakesTheSurfaceExceptForSurfacelessControls) {
    auto box = Box({0, 0, 40, 40});
    box->Forget();
    box->Move(std::nullopt, std::nullopt, 60, 30);
    EXPECT_EQ(cairo_image_surface_get_width(box->surface()), 60);
    EXPECT_EQ(cairo_image_surface_get_height(box->surface()), 30);
    auto e = Events(*box);
    ASSERT_GE(e.size(), 3u);
    EXPECT_EQ(e[0], EvSizeChanged);
    EXPECT_EQ(box->received[0].wparam, 60);
    EXPECT_EQ(box->received[0].lparam, 30);
    EXPECT_EQ(e[1], platform::WM_PAINT);
    EXPECT_EQ(e[2], EvMoved);

    BoxControl plain;
    plain.Create(window.get(), {0, 0, 40, 40}, ControlKind::kSurfaceless);
    plain.Move(std::nullopt, std::nullopt, 80, 80);
    EXPECT_EQ(cairo_image_surface_get_width(plain.surface()), 1);
    EXPECT_EQ(plain.Width(), 80);
}

// The mouse at (12, 12) falls inside the box (10, 10, 40, 40) but not inside the child, which
// starts at 15, so the box is what is hovered. EvRegisterAccel takes the slot as wparam and the
// key as lparam.
TEST_F(ControlTree, DestroyClearsTheHostsReferencesAndTheSlotCanBeCreatedAgain) {
    auto box = Box({10, 10, 40, 40});
    auto child = Box({15, 15, 10, 10}, 0xFF00FF00, box->CreatedHandle());
    ControlHandle slot = box->SlotHandle();
    host->input().FocusControl(slot, FocusBy::kProgram);
    window->Send(platform::WM_MOUSEMOVE, 0, platform::MakeLParam(12, 12));
    ASSERT_EQ(host->input().focused(), slot);
    ASSERT_EQ(host->input().hovered(), slot);
    window->Send(EvRegisterAccel, slot, 'a');

    // One Destroy clears focus, hover, the host's control list and the access keys, and ends the
    // child as well, setting both created handles to 0.
    box->Destroy();
    EXPECT_EQ(host->input().focused(), 0u);
    EXPECT_EQ(host->input().hovered(), 0u);
    EXPECT_EQ(host->first_control(), 0u);
    EXPECT_TRUE(host->input().access_keys().empty());
    EXPECT_EQ(box->CreatedHandle(), 0u);
    EXPECT_EQ(child->CreatedHandle(), 0u);
    // The class saw its destruction; children went first.
    EXPECT_EQ(child->received.back().event, platform::WM_DESTROY);
    EXPECT_EQ(box->received.back().event, platform::WM_DESTROY);

    // Re-creation reuses the same slot handle and makes it the host's first control again.
    EXPECT_EQ(box->Create(window.get(), {0, 0, 20, 20}, ControlKind::kTextLabel), slot);
    EXPECT_EQ(host->first_control(), slot);
    // Operations on an uncreated control are harmless.
    BoxControl idle;
    idle.Destroy();
    idle.Move(1, 2, 3, 4);
    idle.Invalidate();
    EXPECT_EQ(idle.SendEvent(EvClick), 0);
    EXPECT_EQ(DispatchEvent(0, EvClick), 0);
}

// A later sibling lies on top and a child lies on top of its parent, so the child of above wins at
// (65, 65). above spans x 50 to 149, so (150, 150) belongs to below. A point outside every control
// gives 0.
TEST_F(ControlTree, HitTestTakesTheTopmostDeepestEnabledControl) {
    auto below = Box({0, 0, 200, 200});
    auto above = Box({50, 50, 100, 100});
    auto child = Box({60, 60, 20, 20}, 0xFF00FF00, above->CreatedHandle());
    EXPECT_EQ(HitTest(*host, 65, 65), child->CreatedHandle());
    EXPECT_EQ(HitTest(*host, 100, 100), above->CreatedHandle());
    EXPECT_EQ(HitTest(*host, 10, 10), below->CreatedHandle());
    EXPECT_EQ(HitTest(*host, 150, 150), below->CreatedHandle());  // right edge excluded
    EXPECT_EQ(HitTest(*host, 300, 250), 0u);

    // A disabled or hidden control drops out of hit testing together with its subtree, so the
    // point falls through to the control beneath.
    above->Disabled(true);
    EXPECT_EQ(HitTest(*host, 65, 65), below->CreatedHandle());  // with its children
    above->Disabled(false);
    above->Visible(false);
    EXPECT_EQ(HitTest(*host, 100, 100), below->CreatedHandle());
}

// Created in the order a, b, c. kBottom puts c first (c, a, b), and ZOrder with no argument brings
// it back to the end (a, b, c). SetParent moves b under a, so a's next sibling becomes c.
TEST_F(ControlTree, ZOrderMovesToTheBackOrFront) {
    auto a = Box({0, 0, 10, 10});
    auto b = Box({0, 0, 10, 10});
    auto c = Box({0, 0, 10, 10});
    c->ZOrder(ZPosition::kBottom);
    EXPECT_EQ(host->first_control(), c->CreatedHandle());
    EXPECT_EQ(c->next_sibling(), a->CreatedHandle());
    EXPECT_EQ(host->last_control(), b->CreatedHandle());
    c->ZOrder();
    EXPECT_EQ(host->last_control(), c->CreatedHandle());
    EXPECT_EQ(host->first_control(), a->CreatedHandle());
    EXPECT_EQ(b->next_sibling(), c->CreatedHandle());
    b->SetParent(a->CreatedHandle());
    EXPECT_EQ(a->first_child(), b->CreatedHandle());
    EXPECT_EQ(a->next_sibling(), c->CreatedHandle());
}

// A WM_LBUTTONDOWN that carries kDoubleClickMark in wparam can match either the down entry or the
// double-click entry, and whichever entry was registered first wins. On box the down entry comes
// first, so both clicks run "down".
TEST_F(ControlTree, HandlerTableRules) {
    auto box = Box({0, 0, 10, 10});
    std::vector<std::string> calls;
    ControlHandle h = box->CreatedHandle();

    // 513 registered before 515: a double click calls the 513 handler.
    box->SetEventHandler(platform::WM_LBUTTONDOWN, [&] { calls.push_back("down"); });
    box->SetEventHandler(platform::WM_LBUTTONDBLCLK, [&] { calls.push_back("double"); });
    DispatchEvent(h, platform::WM_LBUTTONDOWN, kDoubleClickMark, 0);
    DispatchEvent(h, platform::WM_LBUTTONDOWN, 0, 0);
    EXPECT_EQ(calls, (std::vector<std::string>{"down", "down"}));

    // The reverse order on another control: the double click goes to 515.
    auto other = Box({0, 0, 10, 10});
    // On other the double-click entry comes first. The marked click runs "double", the unmarked
    // one runs "down", and a real WM_LBUTTONDBLCLK runs nothing.
    calls.clear();
    other->SetEventHandler(platform::WM_LBUTTONDBLCLK, [&] { calls.push_back("double"); });
    other->SetEventHandler(platform::WM_LBUTTONDOWN, [&] { calls.push_back("down"); });
    DispatchEvent(other->CreatedHandle(), platform::WM_LBUTTONDOWN, kDoubleClickMark, 0);
    DispatchEvent(other->CreatedHandle(), platform::WM_LBUTTONDOWN, 0, 0);
    // A real 515 event never matches the 515 entry.
    DispatchEvent(other->CreatedHandle(), platform::WM_LBUTTONDBLCLK, 0, 0);
    EXPECT_EQ(calls, (std::vector<std::string>{"double", "down"}));

    // Registering again replaces in place.
    calls.clear();
    // Only the replacement runs and the old handler is not called. Since the entry keeps its
    // position, the ordering rule above still holds for box.
    box->SetEventHandler(platform::WM_LBUTTONDOWN, [&] { calls.push_back("replaced"); });
    DispatchEvent(h, platform::WM_LBUTTONDOWN, 0, 0);
    EXPECT_EQ(calls, (std::vector<std::string>{"replaced"}));
}

// A four-argument handler receives the control, the event, wparam and lparam. A five-argument
// handler receives the parent's handle before these, and a one-argument handler receives only the
// control.
TEST_F(ControlTree, HandlersGetTheirArgumentsByShapeAndMayTakeFewer) {
    auto parent = Box({0, 0, 100, 100});
    auto child = Box({0, 0, 10, 10}, 0xFF00FF00, parent->CreatedHandle());
    std::vector<Word> top_args, child_args;
    parent->SetEventHandler(EvClick, [&](ControlHandle c, unsigned e, Word w, Word l) {
        top_args = {Word(c), Word(e), w, l};
    });
    child->SetEventHandler(EvClick, [&](ControlHandle p, ControlHandle c, unsigned e, Word w,
                                         Word l) { child_args = {Word(p), Word(c), Word(e), w, l}; });
    DispatchEvent(parent->CreatedHandle(), EvClick, 7, 8);
    DispatchEvent(child->CreatedHandle(), EvClick, 7, 8);
    EXPECT_EQ(top_args, (std::vector<Word>{Word(parent->CreatedHandle()), EvClick, 7, 8}));
    EXPECT_EQ(child_args, (std::vector<Word>{Word(parent->CreatedHandle()), Word(child->CreatedHandle()),
                                             EvClick, 7, 8}));
    ControlHandle seen = 0;
    parent->SetEventHandler(EvClick, [&](ControlHandle c) { seen = c; });
    DispatchEvent(parent->CreatedHandle(), EvClick);
    EXPECT_EQ(seen, parent->CreatedHandle());
}

// The class procedure's answer of 5 is what SendEvent returns, not the handler's 99. When the
// handler runs, received already holds one entry, so the class procedure saw the event first.
TEST_F(ControlTree, ClassProcedureRunsBeforeTheHandlerAndItsResultIsReturned) {
    auto box = Box({0, 0, 10, 10});
    box->answers = {{EvPressQuery, 5}};
    std::size_t seen_by_class = 0;
    box->SetEventHandler(EvPressQuery, [&] {
        seen_by_class = box->received.size();
        return 99;  // ignored
    });
    box->Forget();
    EXPECT_EQ(box->SendEvent(EvPressQuery), 5);
    EXPECT_EQ(seen_by_class, 1u);
    // Posted events arrive when the loop runs.
    box->Forget();
    // PostEvent only queues, so the count stays 0 until Pump delivers the event.
    box->PostEvent(EvClick, 1, 2);
    EXPECT_EQ(box->Count(EvClick), 0);
    window->Pump();
    EXPECT_EQ(box->Count(EvClick), 1);
}

// Hiding an already hidden control sends no second EvHidden. Disabling the focused control clears
// focus in the host at once. EvFocusLost and EvMouseLeave are counted after Pump.
TEST_F(ControlTree, VisibleDisabledAndFocusQueries) {
    auto box = Box({0, 0, 10, 10});
    box->Forget();
    box->Visible(false);
    box->Visible(false);
    EXPECT_EQ(box->Count(EvHidden), 1);
    box->Visible(true);
    EXPECT_EQ(box->Count(EvShown), 1);

    host->input().FocusControl(box->CreatedHandle(), FocusBy::kProgram);
    EXPECT_TRUE(box->IsFocused());
    box->Disabled(true);
    EXPECT_EQ(host->input().focused(), 0u);
    window->Pump();
    EXPECT_EQ(box->Count(EvFocusLost), 1);
    EXPECT_EQ(box->Count(EvMouseLeave), 1);
}

}  // namespace
}  // namespace vidmora::toolkit::testing

namespace vidmora::toolkit::testing {
namespace {

using PostedEvents = MemoryHostTest;

// The queue holds box 1, gone 7 and box 2. Destroying gone before the pump drops its event, while
// box's events keep their order.
TEST_F(PostedEvents, ArriveInOrderOnTheNextTurnAndAreDroppedForADestroyedControl) {
    auto box = Box({10, 10, 20, 20});
    auto gone = Box({40, 10, 20, 20});
    box->Forget();
    gone->Forget();
    std::vector<Word> handled;
    box->SetEventHandler(EvGroupSelect, [&](ControlHandle, unsigned, Word w) { handled.push_back(w); });
    EXPECT_TRUE(box->PostEvent(EvGroupSelect, 1));
    EXPECT_TRUE(gone->PostEvent(EvGroupSelect, 7));
    EXPECT_TRUE(box->PostEvent(EvGroupSelect, 2));
    EXPECT_EQ(box->Count(EvGroupSelect), 0) << "nothing runs before the next turn";
    gone->Destroy();
    window->Pump();
    EXPECT_EQ(handled, (std::vector<Word>{1, 2}));
    EXPECT_EQ(gone->Count(EvGroupSelect), 0);
}

// An event posted before Destroy belongs to the old control. After re-creation in the same slot,
// the pump delivers only the 8 posted to the new one.
TEST_F(PostedEvents, DoNotReachAControlCreatedAgainInTheSameSlot) {
    auto box = Box({10, 10, 20, 20});
    EXPECT_TRUE(box->PostEvent(EvGroupSelect, 7));
    box->Destroy();
    ASSERT_EQ(box->Create(ParentRef(window.get()), {10, 10, 20, 20}, ControlKind::kTextLabel), box->SlotHandle());
    std::vector<Word> handled;
    box->SetEventHandler(EvGroupSelect, [&](ControlHandle, unsigned, Word w) { handled.push_back(w); });
    EXPECT_TRUE(box->PostEvent(EvGroupSelect, 8));
    window->Pump();
    EXPECT_EQ(handled, (std::vector<Word>{8})) << "only what was posted to the new control";
}

}  // namespace
}  // namespace vidmora::toolkit::testing
