// The notice popup's close button on a real X server: the popup goes at the
// loop's next turn, not inside the button's own handler, and a close still
// queued when the popup has been replaced or destroyed does nothing.
#include "tests/support/ui_fixture.h"

#include <memory>

#include "app/notice_window.h"
#include "text/encoding.h"
#include "toolkit/core/resources.h"

namespace vidmora::app {
namespace {

class NoticeWindowTest : public platform::testing::UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        toolkit::ToolkitStartup();
    }
};

TEST_F(NoticeWindowTest, TheCloseButtonClosesOnlyThePopupItWasPressedOn) {
    // What happens between the press and the loop's next turn.
    enum class Then { kNothing, kNewText, kNoticeGone };
    struct Case {
        Then then;
        bool shownAfter;
    };
    const Case cases[] = {
        {Then::kNothing, false},
        {Then::kNewText, true},
        {Then::kNoticeGone, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.then));
        auto notice = std::make_unique<NoticeWindow>();
        notice->Show(Gbk("第一条"));
        ASSERT_TRUE(notice->IsShown());
        notice->closeButton().SendEvent(platform::WM_LBUTTONDOWN);
        EXPECT_TRUE(notice->IsShown()) << "the popup goes after the press has been handled";
        if (c.then == Then::kNewText) notice->Show(Gbk("第二条"));
        if (c.then == Then::kNoticeGone) notice.reset();
        loop_->ProcessPending();
        if (notice) {
            EXPECT_EQ(notice->IsShown(), c.shownAfter);
            if (c.shownAfter) {
                EXPECT_EQ(notice->text(), Gbk("第二条"));
            }
        }
    }
}

}  // namespace
}  // namespace vidmora::app
