/*
 * Decodes the embedded PNG renderings into pixbufs and hands the usable ones to GTK as the default
 * icon list, falling back to the themed icon name when none decodes.
 */
#include "shell/gtk/window_icon.h"

#include <gtk/gtk.h>

#include <cstddef>

// Each pair bounds one embedded PNG; `end` is one past the last byte, so end - begin is its size.
extern "C" const unsigned char tidewire_icon_48_begin[], tidewire_icon_48_end[];
extern "C" const unsigned char tidewire_icon_128_begin[], tidewire_icon_128_end[];
extern "C" const unsigned char tidewire_icon_256_begin[], tidewire_icon_256_end[];

namespace tidewire::shell {

namespace {

// One PNG from memory; null when it cannot be decoded (the window then simply
// has fewer sizes to choose from).
GdkPixbuf* decode_png(const unsigned char* begin, const unsigned char* end) {
    GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type("png", nullptr);
    if (!loader) return nullptr;
    const bool written = gdk_pixbuf_loader_write(loader, begin, static_cast<gsize>(end - begin), nullptr);
    // Closed even after a failed write, since a loader must be closed before its last reference
    // goes.
    const bool closed = gdk_pixbuf_loader_close(loader, nullptr);
    GdkPixbuf* pixbuf = written && closed ? gdk_pixbuf_loader_get_pixbuf(loader) : nullptr;
    // The loader owns the pixbuf, so it needs a reference of its own to outlive the loader.
    if (pixbuf) g_object_ref(pixbuf);
    g_object_unref(loader);
    return pixbuf;
}

}  // namespace

void set_default_window_icon() {
    const struct {
        const unsigned char* begin;
        const unsigned char* end;
    } renderings[] = {
        {tidewire_icon_48_begin, tidewire_icon_48_end},
        {tidewire_icon_128_begin, tidewire_icon_128_end},
        {tidewire_icon_256_begin, tidewire_icon_256_end},
    };
    GList* icons = nullptr;
    for (const auto& r : renderings) {
        if (GdkPixbuf* pixbuf = decode_png(r.begin, r.end)) icons = g_list_append(icons, pixbuf);
    }
    if (icons) {
        gtk_window_set_default_icon_list(icons);
        // GTK keeps its own references, so the list and ours can go.
        g_list_free_full(icons, g_object_unref);
    } else {
        gtk_window_set_default_icon_name(kIconName);
    }
}

}  // namespace tidewire::shell
