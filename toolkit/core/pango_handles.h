// Owners of the GLib, Pango and gdk-pixbuf handles the toolkit makes.
//
// Stateless; each owner belongs to whoever holds it.
#pragma once

#include <glib-object.h>
#include <pango/pango.h>

#include <memory>

namespace vidmora::toolkit {

// Any GObject (PangoLayout, GdkPixbufLoader, GdkPixbuf, ...): one reference.
struct GObjectDeleter {
    void operator()(void* p) const {
        if (p) g_object_unref(p);
    }
};
template <typename T>
using GObjectPtr = std::unique_ptr<T, GObjectDeleter>;

struct PangoAttrListDeleter {
    void operator()(PangoAttrList* p) const { pango_attr_list_unref(p); }
};
using AttrListPtr = std::unique_ptr<PangoAttrList, PangoAttrListDeleter>;

struct PangoTabArrayDeleter {
    void operator()(PangoTabArray* p) const { pango_tab_array_free(p); }
};
using TabArrayPtr = std::unique_ptr<PangoTabArray, PangoTabArrayDeleter>;

struct PangoLayoutIterDeleter {
    void operator()(PangoLayoutIter* p) const { pango_layout_iter_free(p); }
};
using LayoutIterPtr = std::unique_ptr<PangoLayoutIter, PangoLayoutIterDeleter>;

struct PangoFontDescriptionDeleter {
    void operator()(PangoFontDescription* p) const { pango_font_description_free(p); }
};
using FontDescriptionPtr = std::unique_ptr<PangoFontDescription, PangoFontDescriptionDeleter>;

struct GErrorDeleter {
    void operator()(GError* e) const { g_error_free(e); }
};
using ErrorPtr = std::unique_ptr<GError, GErrorDeleter>;

}  // namespace vidmora::toolkit
