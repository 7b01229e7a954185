/*
 * Keeps the toolkit's process-wide resources in one function-local SharedState. ToolkitStartup
 * fills it once, and the accessor functions hand it out by reference. The started flag is set
 * before an edit-menu builder is called. SetEditMenuBuilder calls a new builder at once when
 * start-up has already run. So a builder that is in place at start-up, or is set after it, is
 * given the menu entries.
 */
#include "toolkit/core/resources.h"

#include "toolkit/core/embedded_art.h"
#include "text/encoding.h"

namespace vidmora::toolkit {

namespace {

struct SharedState {
    bool started = false;
    int osMajorVersion = 0;
    Font defaultFont;
    int defaultCursor = 0;
    ImagePtr frameButtonStrip;
    PopupWindowClass popupClass;
    std::vector<EditMenuItem> editMenuItems;
    std::function<void(const std::vector<EditMenuItem>&)> editMenuBuilder;
};

// A function-local static, so the state exists on first use whatever the order of static
// initialisation. Before start-up the accessors return its defaults: false, zeros, a default Font
// and an empty image.
SharedState& State() {
    static SharedState state;
    return state;
}

// The first candidate family that exists, at 12 pixels, regular.
Font MakeDefaultFont() {
    // Tries the named family first and the system caption face second. Each is converted from GBK
    // to UTF-8 before FontFamilyExists is asked.
    for (const Text& face : {Gbk("宋体"), SystemFontFace(SystemFont::Caption)}) {
        std::string family = GbkToUtf8(face);
        if (FontFamilyExists(family)) return Font(family, 12.0f, kFontRegular);
    }
    // Neither family exists, so a default-constructed Font is returned.
    return {};
}

}  // namespace

void ToolkitStartup() {
    SharedState& s = State();
    // A second call stops here, so every resource keeps its first value and the builder is not
    // called again.
    if (s.started) return;
    s.osMajorVersion = 6;
    s.defaultFont = MakeDefaultFont();
    s.defaultCursor = platform::IDC_ARROW;
    s.frameButtonStrip = LoadImageFromMemory(StoredFrameButtonStrip(), PngSignature::Add);
    s.popupClass = PopupWindowClass{};
    s.editMenuItems = {
        {Gbk("剪切(&T)"), 88}, {Gbk("复制(&C)"), 67}, {Gbk("粘贴(&P)"), 86}, {"", 0}, {Gbk("全部选择(&A)"), 65},
    };
    // Set before the builder runs, so a builder that reads ToolkitStarted or the accessors sees
    // the finished state.
    s.started = true;
    if (s.editMenuBuilder) s.editMenuBuilder(s.editMenuItems);
}

bool ToolkitStarted() { return State().started; }
int OsMajorVersion() { return State().osMajorVersion; }
const Font& DefaultFont() { return State().defaultFont; }
int DefaultCursor() { return State().defaultCursor; }
const ImagePtr& FrameButtonStrip() { return State().frameButtonStrip; }
const PopupWindowClass& PopupClass() { return State().popupClass; }
const std::vector<EditMenuItem>& EditMenuItems() { return State().editMenuItems; }

void SetEditMenuBuilder(std::function<void(const std::vector<EditMenuItem>&)> builder) {
    SharedState& s = State();
    s.editMenuBuilder = std::move(builder);
    // Calls the builder now only when start-up has already run; otherwise ToolkitStartup will call
    // it. An empty function clears the hook, and then nothing is called.
    if (s.started && s.editMenuBuilder) s.editMenuBuilder(s.editMenuItems);
}

std::span<const std::uint8_t> StoredFrameButtonStrip() { return EmbeddedFrameButtonStrip(); }

std::u16string AnsiToWide(std::string_view text) { return GbkToU16(text); }
Text WideToAnsi(std::u16string_view text) { return U16ToGbk(text); }

}  // namespace vidmora::toolkit
