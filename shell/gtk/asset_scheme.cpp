/*
 * Answers page requests for the application's own URI scheme from an AssetSource. Registration
 * hands WebKit a pointer to the source, which comes back as the handler's user data on each
 * request. The handler checks the host, looks the path up and finishes the request with either a
 * response carrying the security policy or an error.
 */
#include "shell/gtk/asset_scheme.h"

#include <memory>

#include "app/content_policy.h"
#include "core/assets/assets.h"

namespace tidewire::shell {

namespace {

void fail(WebKitURISchemeRequest* request, GIOErrorEnum code, const std::string& message) {
    GError* error = g_error_new_literal(G_IO_ERROR, code, message.c_str());
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
}

// Every path out of here finishes the request exactly once, through fail() or with the response at
// the end.
void on_request(WebKitURISchemeRequest* request, gpointer data) {
    const auto* source = static_cast<const AssetSource*>(data);
    // Only the app's own host: tidewire://app/<path>.
    std::string uri = webkit_uri_scheme_request_get_uri(request);
    std::string prefix = std::string(kOrigin) + "/";
    if (uri.compare(0, prefix.size(), prefix) != 0) {
        fail(request, G_IO_ERROR_NOT_FOUND, "unknown host");
        return;
    }
    std::string path = webkit_uri_scheme_request_get_path(request);
    if (path.empty() || path == "/") path = "/index.html";

    std::optional<ServedFile> file;
    // An exception must not unwind into WebKit's C frames, so it becomes a failed request.
    try {
        file = (*source)(path);
    } catch (const std::exception& e) {
        fail(request, G_IO_ERROR_FAILED, e.what());
        return;
    }
    if (!file) {
        fail(request, G_IO_ERROR_NOT_FOUND, "not found: " + path);
        return;
    }
    // The size is read before the move below empties the body.
    auto size = static_cast<gint64>(file->body.size());
    // The body moves to the heap and belongs to the GBytes, whose free function deletes it when
    // the last reference goes. WebKit can therefore read the stream after this function returns.
    auto* owned = new std::string(std::move(file->body));
    GBytes* bytes = g_bytes_new_with_free_func(owned->data(), owned->size(),
                                               [](gpointer p) { delete static_cast<std::string*>(p); }, owned);
    GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
    // The stream holds its own reference to the bytes.
    g_bytes_unref(bytes);
    WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, size);
    webkit_uri_scheme_response_set_status(response, 200, nullptr);
    webkit_uri_scheme_response_set_content_type(response, file->mime.c_str());
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_append(headers, "Content-Security-Policy",
                                app::content_security_policy("tidewire:").c_str());
    soup_message_headers_append(headers, "Content-Type", file->mime.c_str());
    webkit_uri_scheme_response_set_http_headers(response, headers);  // takes the headers
    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
    g_object_unref(stream);
}

}  // namespace

AssetSource embedded_assets() {
    // Each call inflates the asset afresh; an unknown path gives nullopt, which on_request reports
    // as not found.
    return [](std::string_view path) -> std::optional<ServedFile> {
        auto asset = assets::find(path);
        if (!asset) return std::nullopt;
        return ServedFile{assets::inflate(*asset), std::string(asset->mime)};
    };
}

void register_asset_scheme(WebKitWebContext* context, const AssetSource* source) {
    // The cast only fits the untyped user data; on_request reads it as const again. The null
    // destroy callback leaves ownership of the source with the caller.
    webkit_web_context_register_uri_scheme(context, kScheme, on_request, const_cast<AssetSource*>(source), nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    webkit_security_manager_register_uri_scheme_as_secure(security, kScheme);
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kScheme);
}

}  // namespace tidewire::shell
