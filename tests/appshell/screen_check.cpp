// Saves a PNG of the whole X screen and tells whether it shows something:
// exit 0 when the picture has real content, 1 when it is blank, 2 on errors.
//   tw_screen_check OUT.png
#include <gtk/gtk.h>

#include <cstdio>
#include <set>

int main(int argc, char** argv) {
    if (argc < 2 || !gtk_init_check(&argc, &argv)) {
        std::fprintf(stderr, "usage: tw_screen_check OUT.png (needs a display)\n");
        return 2;
    }
    GdkWindow* root = gdk_get_default_root_window();
    int w = gdk_window_get_width(root);
    int h = gdk_window_get_height(root);
    GdkPixbuf* shot = gdk_pixbuf_get_from_window(root, 0, 0, w, h);
    if (!shot) {
        std::fprintf(stderr, "could not read the screen\n");
        return 2;
    }
    GError* error = nullptr;
    if (!gdk_pixbuf_save(shot, argv[1], "png", &error, nullptr)) {
        std::fprintf(stderr, "could not save: %s\n", error ? error->message : "?");
        return 2;
    }
    const guchar* px = gdk_pixbuf_read_pixels(shot);
    int stride = gdk_pixbuf_get_rowstride(shot);
    int channels = gdk_pixbuf_get_n_channels(shot);
    // Colours present, and how many pixels differ from the top-left one.
    std::set<unsigned> colours;
    long differing = 0;
    unsigned first = px[0] << 16 | px[1] << 8 | px[2];
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const guchar* p = px + y * stride + x * channels;
            unsigned c = p[0] << 16 | p[1] << 8 | p[2];
            if (colours.size() < 100000) colours.insert(c);
            if (c != first) ++differing;
        }
    }
    double share = static_cast<double>(differing) / (static_cast<double>(w) * h);
    std::printf("screen %dx%d: %zu colours, %.1f%% differ from the corner\n", w, h, colours.size(), share * 100);
    g_object_unref(shot);
    return colours.size() >= 16 && share > 0.05 ? 0 : 1;
}
