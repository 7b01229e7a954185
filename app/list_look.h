// The look the subfile list and the result list share: white text, a blue
// hot row and a deeper blue selected one, no header, no grid and no border,
// in the window's list font. Only the background differs.
#pragma once

#include "text/encoding.h"
#include "toolkit/controls/list_view.h"

namespace vidmora::app {

inline toolkit::ListViewOptions ListLook(toolkit::Argb background) {
    const toolkit::Argb white = toolkit::MakeArgb(toolkit::Rgb(255, 255, 255), 254);
    return {.view = toolkit::ListViewStyle::kReport,
            .hide_header = true,
            .grid_lines = 0,
            .single_select = true,
            .text_colour = white,
            .hot_text_colour = white,
            .selected_text_colour = toolkit::MakeArgb(toolkit::Rgb(0, 0, 0), 254),
            .hot_background = toolkit::MakeArgb(toolkit::Rgb(0, 136, 255), 254),
            .selected_background = toolkit::MakeArgb(toolkit::Rgb(0, 96, 192), 254),
            .background = background,
            .font_name = Gbk("微软雅黑"),
            .font_size = 14.0f,
            .border = 0};
}

}  // namespace vidmora::app
