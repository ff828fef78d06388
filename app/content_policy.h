// The content security policy every page of the interface is served with.
// Scripts only from files of the app itself (no inline scripts), styles may be
// inline, and connections only to the app's own origin and the host's IPC.
// Workers only from blob: URLs: frame-script contexts are built in the page
// from the user's code; no worker is ever loaded from the app's files.
#pragma once

#include <string>

namespace tidewire::app {

// `connect_sources`: what the host adds to connect-src besides 'self'
// (the desktop host: "tidewire:"; the serve host: its ws:// origin).
inline std::string content_security_policy(const std::string& connect_sources) {
    return "default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'; "
           "img-src 'self' data: blob:; font-src 'self' data:; connect-src 'self' " +
           connect_sources + "; worker-src blob:";
}

}  // namespace tidewire::app
