// Toolkit start-up and the process-wide resources every control and host
// window uses: the default font, the default cursor, the frame-button strip,
// the descriptor of the toolkit's own pop-up window class and the edit
// boxes' context menu, plus the text conversions of the toolkit.
//
// Threads: ToolkitStartup runs once on the user-interface thread before any
// window exists; it is the only writer. Afterwards the resources are
// read-only and may be read from any thread without locks.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "toolkit/core/font.h"
#include "toolkit/core/image.h"
#include "platform/messages.h"
#include "text/text.h"

namespace vidmora::toolkit {

// The frame-button strip: 24 cells of 20 pixels high in one row.
constexpr int kFrameStripWidth = 729;
constexpr int kFrameStripHeight = 20;

// The window class of the toolkit's pop-up windows (menus) as data: the
// platform creates such windows from it. Host windows do not use it.
struct PopupWindowClass {
    std::string name = "Da_DuradoVE";
    unsigned style = 8;           // double clicks are delivered
    int cursor = platform::IDC_ARROW;    // DefaultCursor
    int backgroundColourIndex = 16;  // the system's button-face colour + 1
    int iconResource = 129;       // the program's icon, when it has one
};

// One entry of the edit boxes' context menu: its text (GBK; "&" marks the
// access key; empty for a separator) and the key code it stands for.
struct EditMenuItem {
    Text text;
    int keyCode = 0;
};

// Starts the toolkit: reads the system version, makes the default font,
// stores the default cursor, decodes the frame-button strip, fills the pop-up
// window class and the edit menu. A second call does nothing.
void ToolkitStartup();
bool ToolkitStarted();

// 6 here: the toolkit's "version 6 and later" paths (blur behind when the
// desktop composites) are the ones that apply on this platform.
int OsMajorVersion();
// 12 pixels, regular, the first family of "宋体" and SystemFontFace(Caption)
// that exists. A null font before start-up or when neither exists.
const Font& DefaultFont();
int DefaultCursor();
// 729 x 20; null before start-up or when the stored picture did not decode.
const ImagePtr& FrameButtonStrip();
const PopupWindowClass& PopupClass();
// "剪切(&T)" X, "复制(&C)" C, "粘贴(&P)" V, a separator, "全部选择(&A)" A.
const std::vector<EditMenuItem>& EditMenuItems();
// The pop-up menu class builds the shared edit menu from the entries through
// this hook: called at start-up, or at once when start-up has already run.
void SetEditMenuBuilder(std::function<void(const std::vector<EditMenuItem>&)> builder);

// The stored frame-button strip: a PNG without its 8-byte signature.
std::span<const std::uint8_t> StoredFrameButtonStrip();

// Conversions between the program's code page (GBK) and the UTF-16 texts the
// toolkit draws.
std::u16string AnsiToWide(std::string_view text);
Text WideToAnsi(std::u16string_view text);

}  // namespace vidmora::toolkit
