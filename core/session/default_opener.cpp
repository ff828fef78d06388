/*
 * Supplies a callable that hands an address and serial settings to the transports' open function.
 */
#include "core/session/default_opener.h"

#include "core/transport/open.h"

namespace tidewire::session {

Opener default_opener() {
    return [](const std::string& address, const transport::SerialConfig& config) {
        return transport::open(address, config);
    };
}

}  // namespace tidewire::session
