// Start-up of the application services, called first thing by main:
// installs the crash hook, opens the log file in the log folder (remembered
// for crash reports) and applies diagnostics.json.
#pragma once

namespace tidewire::app {

struct Application;

void start_services(Application& app);

}  // namespace tidewire::app
