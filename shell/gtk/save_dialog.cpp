/*
 * Saving is asynchronous: show_save_dialog builds the dialog and parks the callback on the heap,
 * and on_response later takes the callback back, reads the choice, drops the dialog and reports
 * the path.
 */
#include "shell/gtk/save_dialog.h"

#include <cctype>
#include <memory>

#include "app/save_file.h"

namespace tidewire::shell {

namespace {

using Done = std::function<void(std::optional<std::string>)>;

// Must run once per dialog, since the unique_ptr frees the callback behind `data` on return.
void on_response(GtkNativeDialog* dialog, gint response, gpointer data) {
    std::unique_ptr<Done> done(static_cast<Done*>(data));
    std::optional<std::string> path;
    if (response == GTK_RESPONSE_ACCEPT) {
        // Null when the choice has no local path; `path` then stays empty, which the callback
        // cannot tell from a cancel.
        if (char* file = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog))) {
            path = file;
            g_free(file);
        }
    }
    // Drops the reference from gtk_file_chooser_native_new, after the filename has been read.
    g_object_unref(dialog);
    (*done)(std::move(path));
}

}  // namespace

std::string case_insensitive_pattern(const std::string& extension) {
    std::string out = "*.";
    // Unsigned, because std::isalpha is undefined for negative char values. "7z" becomes
    // "*.7[zZ]".
    for (unsigned char c : extension) {
        if (std::isalpha(c)) {
            out += '[';
            out += static_cast<char>(std::tolower(c));
            out += static_cast<char>(std::toupper(c));
            out += ']';
        } else if (c == '[' || c == ']' || c == '*' || c == '?') {
            // Brackets make a glob character match itself: '*' becomes "[*]".
            out += '[';
            out += static_cast<char>(c);
            out += ']';
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

void show_save_dialog(GtkWindow* parent, const std::string& suggested_name, Done done) {
    GtkFileChooserNative* dialog =
        gtk_file_chooser_native_new(nullptr, parent, GTK_FILE_CHOOSER_ACTION_SAVE, nullptr, nullptr);
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
    gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
    gtk_file_chooser_set_current_name(chooser, suggested_name.c_str());
    std::string ext = app::save_filter_extension(suggested_name);
    // Without an extension no filter is added, so the listing is not narrowed.
    if (!ext.empty()) {
        GtkFileFilter* filter = gtk_file_filter_new();
        gtk_file_filter_set_name(filter, app::save_filter_label(ext).c_str());
        gtk_file_filter_add_pattern(filter, case_insensitive_pattern(ext).c_str());
        gtk_file_chooser_add_filter(chooser, filter);  // takes the floating reference
    }
    g_signal_connect(dialog, "response", G_CALLBACK(on_response), std::make_unique<Done>(std::move(done)).release());
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
}

}  // namespace tidewire::shell
