// The desktop host as the `tidewire` program runs it, with the files of a
// benchmark page served from a folder: tidewire-desktop-bench DIR.
// The page's `bench_done` command prints its `result` as one JSON line on
// standard output and ends the program.
#include <signal.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "app/application.h"
#include "app/services.h"
#include "shell/gtk/desktop_host.h"

int main(int argc, char** argv) {
    using namespace tidewire;
    if (argc < 2) {
        std::fprintf(stderr, "usage: tidewire-desktop-bench DIR (bench.html and its files)\n");
        return 2;
    }
    const std::filesystem::path dir = argv[1];
    shell::Desktop desktop;
    app::Application app(desktop.hooks());
    app::start_services(app);
    app.commands.add("bench_done", app::RunMode::Inline, [](const app::Args& a) -> app::Reply {
        std::printf("%s\n", a.object("result").dump().c_str());
        std::fflush(stdout);
        ::raise(SIGTERM);  // the host closes its main window and ends
        return nullptr;
    });
    shell::DesktopOptions options;
    auto embedded = shell::embedded_assets();
    options.assets = [embedded, dir](std::string_view path) -> std::optional<shell::ServedFile> {
        const std::string name(path.substr(path.rfind('/') + 1));
        if (name == "bench.html" || name == "bench.js") {
            std::ifstream in(dir / name, std::ios::binary);
            std::ostringstream text;
            text << in.rdbuf();
            return shell::ServedFile{text.str(),
                                     name.ends_with(".js") ? "text/javascript" : "text/html; charset=utf-8"};
        }
        return embedded(path);
    };
    options.main_page = "bench.html";
    return desktop.run(app, argc, argv, options);
}
