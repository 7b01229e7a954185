// The control gallery's second page: the list view (a report list of 3,000
// rows with check boxes, hot and selected rows, a list view and an icon
// view), edit boxes (a single-line box with selected Chinese text, a
// password box, a multi-line box with its scroll bars) and a popup menu
// with a sub-menu. Runs until the window is closed, or for the given
// seconds; right-click an edit box for its menu, or anywhere else for the
// demo menu:
//   build/tests/toolkit/lists_menus_demo [seconds]
//
// The snapshot mode opens the demo menu and its sub-menu over the page and
// writes the host's ARGB back buffer, with the menu windows' own back
// buffers composed at their places, over a light checker board:
//   build/tests/toolkit/lists_menus_demo --snapshot FILE.png
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/desktop_services.h"
#include "platform/display_connection.h"
#include "platform/event_loop.h"
#include "platform/input_method.h"
#include "platform/window.h"
#include "tests/toolkit/demo_window.h"
#include "text/encoding.h"
#include "toolkit/controls/edit_box.h"
#include "toolkit/controls/frame_button.h"
#include "toolkit/controls/image_list.h"
#include "toolkit/controls/list_view.h"
#include "toolkit/controls/popup_menu.h"
#include "toolkit/controls/text_label.h"
#include "toolkit/core/cairo_handles.h"
#include "toolkit/core/drawing.h"
#include "toolkit/core/handles.h"
#include "toolkit/core/host_window.h"
#include "toolkit/core/platform_window_port.h"
#include "toolkit/core/resources.h"
#include "toolkit/core/text_drawing.h"

namespace vt = vidmora::toolkit;
namespace vp = vidmora::platform;
using vidmora::Gbk;

namespace {

struct Page {
    std::vector<std::unique_ptr<vt::Control>> controls;
    vt::ImageList icons;
    vt::PopupMenu menu;
    vt::PopupMenu sub_menu;

    template <class T>
    T& Add() {
        controls.push_back(std::make_unique<T>());
        return static_cast<T&>(*controls.back());
    }
};

void Heading(Page& p, vt::WindowPort& port, int left, int top, const char* text) {
    p.Add<vt::TextLabel>().CreateLabel(&port, left, top, 440, 20, vidmora::Utf8ToU16(text),
                                       {.text_colour = 0xF0FFFFFF, .font_style = vt::kFontBold,
                                        .text_effect = vt::kEffectGlow});
}

// Four 16 x 16 icons in a strip: coloured discs.
vt::SurfacePtr IconStrip() {
    vt::SurfacePtr s = vt::MakeArgbSurface(64, 16);
    vt::ContextPtr cr = vt::MakeGraphics(s.get());
    const vt::Argb colours[] = {0xFF3D8BFF, 0xFFFF8A3D, 0xFF4CC26B, 0xFFE04C6A};
    for (int i = 0; i < 4; ++i) vt::FillRoundRect(cr.get(), {i * 16 + 2.0f, 2, 12, 12}, 12, colours[i]);
    return s;
}

void Build(Page& p, vt::HostWindow& host, vt::WindowPort& port) {
    p.icons.CreateImageList(16, 16);
    vt::SurfacePtr strip = IconStrip();
    p.icons.AddBitmap(strip.get());

    Heading(p, port, 20, 40, "ListView: 3,000 rows, check boxes, hot and selected rows");
    auto& report = p.Add<vt::ListView>();
    report.CreateListView(&port, 20, 64, 520, 300, {.single_select = false, .check_boxes = true});
    report.SetImageLists(nullptr, &p.icons);
    report.InsertColumn(0, Gbk("名称"), 220);
    report.InsertColumn(0, Gbk("大小"), 90, 2);
    report.InsertColumn(0, Gbk("地址"), 260);
    for (int i = 1; i <= 3000; ++i) {
        const int n = report.InsertItem(vt::ListView::NewItem{.text = Gbk("第 ") + std::to_string(i) + Gbk(" 集 高清中文字幕版.mkv"),
                                         .image = i % 4});
        // As the application fills its lists: a cell set on a visible row draws that row.
        report.SetItemText(n, 2, std::to_string(100 + i * 7 % 900) + " MB");
        report.SetItemText(n, 3, "http://127.0.0.1:7210/media/" + std::to_string(i) + ".mkv");
        if (i % 3 == 0) report.SetItemChecked(n, true);
    }
    report.AddToSelection(3);
    report.AddToSelection(4);
    report.ItemState(6, vt::kStateHot);

    Heading(p, port, 560, 40, "List and icon views");
    auto& list = p.Add<vt::ListView>();
    list.CreateListView(&port, 560, 64, 160, 140, {.view = vt::ListViewStyle::kList});
    list.SetImageLists(nullptr, &p.icons);
    list.InsertColumn(0, "name", 150);
    for (const char* t : {"直播 Live", "电影 Movies", "剧集 Series", "动漫 Anime", "纪录片"})
        list.InsertItem(vt::ListView::NewItem{.text = Gbk(t), .image = static_cast<int>(list.ItemCount() % 4), .repaint = true});
    list.CurrentItem(2);
    auto& icons = p.Add<vt::ListView>();
    icons.CreateListView(&port, 730, 64, 170, 140, {.view = vt::ListViewStyle::kIcon});
    icons.SetImageLists(nullptr, &p.icons);
    icons.InsertColumn(0, "name", 80);
    for (const char* t : {"首页", "搜索", "历史", "设置", "帮助", "关于"})
        icons.InsertItem(vt::ListView::NewItem{.text = Gbk(t), .image = static_cast<int>(icons.ItemCount() % 4), .repaint = true});
    icons.CurrentItem(5);

    Heading(p, port, 560, 216, "EditBox: selected Chinese text, password");
    auto& keyword = p.Add<vt::EditBox>();
    keyword.CreateEditBox(&port, 560, 240, 340, 26, Gbk("搜索：电影 高清 中文字幕 magnet"));
    keyword.Select({1, 3}, {1, 8});
    auto& password = p.Add<vt::EditBox>();
    password.CreateEditBox(&port, 560, 274, 340, 26, "secret", {.mode = vt::EditMode::kPassword});

    Heading(p, port, 20, 376, "EditBox: multi-line with scroll bars and wheel");
    auto& notes = p.Add<vt::EditBox>();
    std::string text;
    for (int i = 1; i <= 40; ++i)
        text += Gbk("第 ") + std::to_string(i) + Gbk(" 行：一个很长的多行文本，用来展示水平和垂直滚动条 line ") +
                std::to_string(i) + "\r\n";
    notes.CreateEditBox(&port, 20, 400, 520, 150, text, {.multi_line = true});
    notes.Select({2, 0}, {3, 6});

    // The demo menu: commands, a checked row, a disabled one and a sub-menu.
    p.sub_menu.AddMenuItem(Gbk("按名称(&N)"), 201);
    p.sub_menu.AddMenuItem(Gbk("按大小(&S)"), 202, vt::kItemChecked);
    p.sub_menu.AddMenuItem(Gbk("按日期(&D)"), 203);
    p.menu.AddMenuItem(Gbk("播放(&P)"), 101);
    p.menu.AddMenuItem(Gbk("复制地址(&C)"), 102);
    vt::MenuItemInfo sort;
    sort.text = vidmora::Utf8ToU16("排序方式(&O)");
    sort.type = vt::MenuItemType::kSubMenu;
    sort.sub_menu = &p.sub_menu;
    p.menu.AddMenuItem(sort);
    p.menu.AddMenuItem("", 0, vt::kItemNormal, vt::MenuItemType::kSeparator);
    p.menu.AddMenuItem(Gbk("显示字幕(&T)"), 104, vt::kItemChecked);
    p.menu.AddMenuItem(Gbk("删除(&R)"), 105, vt::kItemDisabled);
    (void)host;
}

vt::HostWindow* HostOf(vp::Window& w) {
    return vt::handles::FindHost(static_cast<vt::ControlHandle>(w.Property(vt::HostWindow::kProperty).value_or(0)));
}

// The page's back buffer with the open menu windows' back buffers at their
// places, over a checker board.
bool WriteSnapshot(vt::HostWindow& host, vp::Window& page, const std::vector<vp::Window*>& menus, const char* path) {
    cairo_surface_t* back = host.compositor().back_buffer();
    if (!back) return false;
    constexpr int kMargin = 24;
    const int w = cairo_image_surface_get_width(back), h = cairo_image_surface_get_height(back);
    vt::SurfacePtr out(cairo_image_surface_create(CAIRO_FORMAT_RGB24, w + 2 * kMargin, h + 2 * kMargin));
    vt::ContextPtr cr(cairo_create(out.get()));
    vt::demo::PaintCheckerBoard(cr.get(), w + 2 * kMargin, h + 2 * kMargin);
    cairo_surface_flush(back);
    cairo_set_source_surface(cr.get(), back, kMargin, kMargin);
    cairo_paint(cr.get());
    const vp::Rect origin = page.ScreenRect();
    for (vp::Window* m : menus) {
        vt::HostWindow* mh = m ? HostOf(*m) : nullptr;
        if (!mh || !mh->compositor().back_buffer()) continue;
        const vp::Rect r = m->ScreenRect();
        cairo_surface_flush(mh->compositor().back_buffer());
        cairo_set_source_surface(cr.get(), mh->compositor().back_buffer(), kMargin + r.x - origin.x,
                                 kMargin + r.y - origin.y);
        cairo_paint(cr.get());
    }
    return cairo_surface_write_to_png(out.get(), path) == CAIRO_STATUS_SUCCESS;
}

}  // namespace

int main(int argc, char** argv) {
    const char* snapshot = nullptr;
    int seconds = 0;
    if (argc > 2 && std::strcmp(argv[1], "--snapshot") == 0) {
        snapshot = argv[2];
    } else if (argc > 1) {
        seconds = std::atoi(argv[1]);
    }
    vp::EventLoop loop;
    vt::demo::DemoWindow demo;
    const bool opened = demo.Open(loop, "lists_menus_demo", "Vidmora control gallery: lists, menus, edit boxes", 920, 580, [] {
        vp::InstallDesktopServices();
        vp::InstallInputMethod();
    });
    if (!opened) return 1;
    vt::HostWindow& host = demo.host;
    vt::PlatformWindowPort& port = *demo.port;
    vp::Window* window = demo.window.get();

    Page page;
    Build(page, host, port);
    // A right click outside the edit boxes opens the demo menu.
    host.input().SetRightUpHandler([&](vt::Word, vt::Word control) {
        vt::Control* c = vt::handles::FindControl(static_cast<vt::ControlHandle>(control));
        if (!c || c->kind() != vt::ControlKind::kEditBox) page.menu.Popup(&port);
    });

    demo.Show(loop);

    if (snapshot) {
        using namespace std::chrono_literals;
        loop.RunUntil([] { return false; }, 500ms);
        bool ok = false;
        // From inside the menus' loops: open the sub-menu by its letter,
        // light a row of it, then write the picture and close everything.
        page.menu.OnMenuShown([&](vt::WindowPort& root, bool) {
            const auto handle = static_cast<vp::WindowHandle>(root.Id());
            loop.Post([&, handle] {
                if (vp::Window* r = vp::Window::FromHandle(handle)) r->Send(vp::WM_SYSCHAR, 'O', 0);
            });
        });
        page.sub_menu.OnMenuShown([&](vt::WindowPort& sub, bool) {
            const auto handle = static_cast<vp::WindowHandle>(sub.Id());
            loop.Post([&, handle] {
                loop.RunUntil([] { return false; }, 300ms);  // the wipe
                vp::Window* s = vp::Window::FromHandle(handle);
                vp::Window* root = vt::PlatformWindowPort::WindowOf(page.menu.window());
                if (s && root) {
                    if (vt::HostWindow* sh = HostOf(*s)) {
                        vt::ControlHandle second = 0;
                        if (vt::Control* first = vt::handles::FindControl(sh->first_control()))
                            second = first->next_sibling();
                        vt::DispatchEvent(second, vt::EvMouseEnter, 0, 0);
                    }
                    ok = WriteSnapshot(host, *window, {root, s}, snapshot);
                    root->Destroy();
                }
            });
        });
        const vp::Rect at = window->ScreenRect();
        page.menu.Popup(&port, at.x + 300, at.y + 150);
        if (!ok) std::fprintf(stderr, "lists_menus_demo: the snapshot was not written\n");
        return ok ? 0 : 1;
    }

    demo.RunUntilClosed(loop, seconds);
    return 0;
}
