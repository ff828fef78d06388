// The desktop host: GTK 3 windows with WebKitGTK web views showing the
// interface, served from the files packed into the binary.
//
// Two windows are created hidden: "main" (index.html, frameless, 1280x800,
// at least 960x660) and "splash" (splash.html, 220x230, transparent, on top,
// not in the task bar). The splash page shows itself for returning users;
// `app_ready` shows the main window and the splash reaper closes the splash.
// Closing the main window (or SIGINT/SIGTERM) ends the program. The web view's
// storage, local storage included, lives in $XDG_DATA_HOME/com.tidewire.app/webview.
#pragma once

#include <string>

#include "app/application.h"
#include "shell/gtk/asset_scheme.h"

namespace tidewire::shell {

struct DesktopOptions {
    AssetSource assets;                   // empty: the packed interface files
    std::string main_page = "index.html";  // below tidewire://app/
};

// Runs the desktop until the main window closes; the process exit code.
// Call app::start_services(app) first.
int run_desktop(app::Application& app, int argc, char** argv);
int run_desktop(app::Application& app, int argc, char** argv, const DesktopOptions& options);

}  // namespace tidewire::shell
