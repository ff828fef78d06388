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

#include <memory>
#include <string>

#include "app/application.h"
#include "shell/gtk/asset_scheme.h"

namespace tidewire::shell {

struct DesktopOptions {
    AssetSource assets;                    // empty: the packed interface files
    std::string main_page = "index.html";  // below tidewire://app/
};

struct WindowList;

// The desktop, made before the application: the application is built with its
// hooks (windows, save dialog), which answer at once while no host runs.
class Desktop {
public:
    Desktop();
    ~Desktop();
    Desktop(const Desktop&) = delete;
    Desktop& operator=(const Desktop&) = delete;

    app::HostHooks hooks() const;
    // Runs the desktop until the main window closes; the process exit code.
    // `app` is built with hooks(); call app::start_services(app) first.
    int run(app::Application& app, int argc, char** argv, const DesktopOptions& options = {});

private:
    std::shared_ptr<WindowList> windows_;
};

}  // namespace tidewire::shell
