// The desktop's save dialog (GtkFileChooserNative, so a portal is used where
// the desktop has one), offering one filter for the suggested name's extension.
#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <optional>
#include <string>

namespace tidewire::shell {

// Main thread. Shows the dialog without blocking the main loop; `done` gets the
// chosen path, or nothing when the user cancelled.
void show_save_dialog(GtkWindow* parent, const std::string& suggested_name,
                      std::function<void(std::optional<std::string>)> done);

// A glob matching the extension in any letter case: "png" -> "*.[pP][nN][gG]".
std::string case_insensitive_pattern(const std::string& extension);

}  // namespace tidewire::shell
