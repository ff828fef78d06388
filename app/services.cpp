/*
 * Sets up crash handling first, then the log, then the stored logging choice; without a log
 * folder, records are dropped.
 */
#include "app/services.h"

#include "app/application.h"
#include "app/config_files.h"
#include "app/crash.h"
#include "app/logging.h"

namespace tidewire::app {

void start_services(Application&) {
    install_crash_hook();
    auto logs = log_dir();
    if (logs) remember_crash_folder(*logs);
    open_log(logs);
    load_diagnostics();
}

}  // namespace tidewire::app
