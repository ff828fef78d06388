// The opener the application's session uses: the transports' address dispatch.
#pragma once

#include "core/session/session.h"

namespace tidewire::session {

Opener default_opener();

}  // namespace tidewire::session
