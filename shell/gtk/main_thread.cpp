#include "shell/gtk/main_thread.h"

namespace tidewire::shell {

namespace {

gboolean run_once(gpointer data) {
    (*static_cast<std::function<void()>*>(data))();
    return G_SOURCE_REMOVE;
}

void destroy_fn(gpointer data) { delete static_cast<std::function<void()>*>(data); }

}  // namespace

void post_to_main(std::function<void()> fn) {
    // Owned by the GLib source; freed by destroy_fn after it ran (or was dropped).
    auto* heap = std::make_unique<std::function<void()>>(std::move(fn)).release();
    // Always queued, even on the main thread, so callers never re-enter themselves.
    g_idle_add_full(G_PRIORITY_DEFAULT, run_once, heap, destroy_fn);
}

bool on_main_thread() { return g_main_context_is_owner(g_main_context_default()); }

}  // namespace tidewire::shell
