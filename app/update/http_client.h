// The update check's HTTP client (libcurl): fetches the release manifest into
// memory and downloads packages into a file, following redirects.
//
// Only HTTPS addresses are fetched; plain HTTP only on the loopback address
// (local mirrors and tests), and redirects never leave HTTPS once on it.
// Error details are written for the interface's message choice: network
// failures keep libcurl's text ("Could not resolve host", "Failed to connect",
// "timed out"), a manifest that breaks off reads "the connection broke off: ...",
// a package download that does "download interrupted: ...", and HTTP failures
// name the status ("... HTTP 404").
// Threads: any thread; each call uses its own connection and blocks until done.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "core/common/result.h"

namespace tidewire::update {

// Whether the address may be fetched at all (scheme and host rule above);
// the error detail says why not.
Status check_address(const std::string& url);

// The whole body of a successful (2xx) answer, at most `max_bytes`. `what`
// names the resource in error details ("release JSON", "package").
Result<std::string> fetch_text(const std::string& url, const std::string& what, std::size_t max_bytes);

// Progress of a download: bytes written so far and the announced length.
using ProgressFn = std::function<void(std::uint64_t done, std::optional<std::uint64_t> total)>;

// Writes the body into `fd` (at its current position). `progress` is called
// once when the body starts and after every received block. A body that ends
// before its announced length is "download interrupted".
Status download_to_fd(const std::string& url, int fd, std::uint64_t max_bytes, const ProgressFn& progress);

}  // namespace tidewire::update
