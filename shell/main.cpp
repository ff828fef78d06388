// The `tidewire` program: the desktop application by default, or
// `tidewire serve` for the same core and interface in any browser.
#include <CLI/CLI.hpp>

#include <csignal>
#include <cstdlib>
#include <iostream>

#include "app/application.h"
#include "app/dispatch.h"
#include "app/services.h"
#include "app/version.h"
#include "shell/web/serve_host.h"
#ifdef TIDEWIRE_HAVE_DESKTOP
#include "shell/gtk/desktop_host.h"
#endif

namespace {

// Serves until a stop signal arrives. Returns 0 after an orderly stop, or 1 when the host cannot
// start.
int run_serve(tidewire::web::ServeOptions options) {
    // Block the stop signals in every thread; the main thread waits for them.
    sigset_t stop_signals;
    sigemptyset(&stop_signals);
    sigaddset(&stop_signals, SIGINT);
    sigaddset(&stop_signals, SIGTERM);
    // Must come before services and host start: new threads inherit the mask, and a thread without
    // it could take the signal and end the process before host.stop().
    pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);

    auto downloads = std::make_shared<tidewire::web::DownloadStore>();
    tidewire::app::Application app(tidewire::web::serve_hooks(downloads));
    tidewire::app::start_services(app);
    tidewire::app::Dispatcher dispatcher(app.commands);
    // Declared after the objects it is given, so it is destroyed before them.
    tidewire::web::ServeHost host(app, dispatcher, std::move(options), downloads);
    try {
        host.start();
    } catch (const std::exception& e) {
        std::cerr << "tidewire serve: cannot listen: " << e.what() << "\n";
        return 1;
    }
    // std::endl flushes, so the address appears at once even when output goes to a pipe.
    std::cout << "Tidewire serving " << host.url() << std::endl;

    int signal = 0;
    // Takes the blocked signal as a plain return value, so the shutdown below runs as ordinary
    // code and not in a signal handler.
    sigwait(&stop_signals, &signal);
    host.stop();
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App cli{"Tidewire: a workbench for talking to embedded devices"};
    cli.set_version_flag("--version", std::string("tidewire ") + tidewire::app::kVersion);

    tidewire::web::ServeOptions serve_options;
    auto* serve = cli.add_subcommand("serve", "Serve the interface to a browser on this machine");
    serve->add_option("--host", serve_options.host, "Address to listen on")->capture_default_str();
    serve->add_option("--port", serve_options.port, "Port to listen on (0: any free port)")->capture_default_str();
    serve->add_option("--token", serve_options.token, "Access token (default: $TIDEWIRE_TOKEN or a random one)");

    // Returns from main here for --help, --version and bad arguments.
    CLI11_PARSE(cli, argc, argv);

    // --token wins over the environment, and an empty TIDEWIRE_TOKEN counts as unset.
    if (serve_options.token.empty()) {
        if (const char* t = std::getenv("TIDEWIRE_TOKEN"); t && *t) serve_options.token = t;
    }

    if (*serve) return run_serve(std::move(serve_options));
#ifdef TIDEWIRE_HAVE_DESKTOP
    // Declared before the application, which is built with its hooks, and therefore destroyed
    // after it.
    tidewire::shell::Desktop desktop;
    tidewire::app::Application app(desktop.hooks());
    tidewire::app::start_services(app);
    return desktop.run(app, argc, argv);
#else
    std::cerr << "This build has no desktop window; use `tidewire serve`.\n";
    return 2;
#endif
}
