// serial_list: the ports the connection panel offers.
#include "app/application.h"
#include "core/transport/serial_list.h"

namespace tidewire::app {

void register_transport_commands(Application& app) {
    app.commands.add("serial_list", RunMode::Pooled, [](const Args&) -> Reply {
        auto ports = transport::list_serial_ports();
        if (!ports) return ports.error();
        Json out = Json::array();
        for (const auto& port : ports.value()) out.push_back(transport::to_json(port));
        return out;
    });
}

}  // namespace tidewire::app
