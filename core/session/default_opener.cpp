#include "core/session/default_opener.h"

#if __has_include("core/transport/open.h")
#include "core/transport/open.h"
#define TIDEWIRE_HAVE_TRANSPORT_OPEN 1
#endif

namespace tidewire::session {

Opener default_opener() {
#ifdef TIDEWIRE_HAVE_TRANSPORT_OPEN
    return [](const std::string& address, const transport::SerialConfig& config) {
        return transport::open(address, config);
    };
#else
    // Interim until the transports land on this branch.
    return [](const std::string&, const transport::SerialConfig&) -> Result<transport::TransportPtr> {
        return CommandError("error.serial.io", "no transports in this build");
    };
#endif
}

}  // namespace tidewire::session
