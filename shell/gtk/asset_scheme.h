// The tidewire:// scheme: serves the interface's files (tidewire://app/...)
// from the bundle packed into the binary, each with the content security policy.
// Threads: GTK main thread (WebKit calls the handler there).
#pragma once

#include <webkit2/webkit2.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace tidewire::shell {

inline constexpr const char* kScheme = "tidewire";
inline constexpr const char* kOrigin = "tidewire://app";

struct ServedFile {
    std::string body;
    std::string mime;
};

// Finds a file by its path below the bundle root ("/index.html").
using AssetSource = std::function<std::optional<ServedFile>(std::string_view path)>;

// The files packed into the binary.
AssetSource embedded_assets();

// Registers the scheme on `context`, marked secure so pages get local storage
// and other secure-context features. `source` must outlive the context.
void register_asset_scheme(WebKitWebContext* context, const AssetSource* source);

}  // namespace tidewire::shell
