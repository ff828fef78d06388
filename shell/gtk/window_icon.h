#pragma once
// The application icon for every window of the desktop host.
//
// Threads: GTK main thread only.

namespace tidewire::shell {

// The icon name that the desktop entry and the installed icon theme use.
inline constexpr const char* kIconName = "com.tidewire.app";

// Makes the icon (embedded PNG renderings) the default of every window created
// afterwards. Call once after GTK is initialised, before the windows exist.
void set_default_window_icon();

}  // namespace tidewire::shell
