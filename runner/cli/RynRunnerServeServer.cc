#include "RynRunnerServeServer.h"

#include <civetweb.h>
#include <json-c/json.h>
#include <string.h>

#include <cmath>

#include "RynRunnerServeAssets.h"

namespace ryn::cli {

namespace {

/// Where the page's own address goes in its HTML: every file it loads carries the token.
const char *const tokenPlaceholder = "__RYN_TOKEN__";

/// Headers every answer carries: nothing is cached, no address (with its token) leaks to another site, and the
/// page runs only its own files.
std::string commonHeaders(const char *host) {
    return std::string(
               "Cache-Control: no-store\r\n"
               "Referrer-Policy: no-referrer\r\n"
               "X-Content-Type-Options: nosniff\r\n"
               "Content-Security-Policy: default-src 'none'; script-src 'self'; style-src 'self'; "
               "img-src 'self' blob:; connect-src 'self' ws://") +
           (host ? host : "127.0.0.1") + "; frame-ancestors 'none'; base-uri 'none'; form-action 'none'\r\n";
}

void sendPlain(mg_connection *connection, int status, const char *reason, const std::string &text) {
    mg_printf(connection,
              "HTTP/1.1 %d %s\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Length: %zu\r\n"
              "Cache-Control: no-store\r\nConnection: close\r\n\r\n",
              status, reason, text.size());
    mg_write(connection, text.data(), text.size());
}

/// The query's `token` value; empty when there is none.
std::string tokenOf(const mg_request_info *request) {
    if (!request->query_string) return "";
    char value[128];
    int length = mg_get_var(request->query_string, strlen(request->query_string), "token", value, sizeof value);
    return length > 0 ? std::string(value, static_cast<size_t>(length)) : "";
}

/// civetweb's own messages while it starts (a port in use, say), on the starting thread: the first is kept as the
/// reason a start failed (the later ones only say that it did).
thread_local std::string firstServerMessage;

int keepServerMessage(const mg_connection *, const char *message) {
    if (firstServerMessage.empty() && message) firstServerMessage = message;
    return 1;  // said by the runner where it matters, not on standard error at any time
}

}  // namespace

PreviewServer::PreviewServer(const ServedContent &content, std::string token)
    : content(content), token(std::move(token)) {}

PreviewServer::~PreviewServer() {
    stop();
}

bool PreviewServer::start(const std::string &address, int port, std::string &error) {
    mg_init_library(0);
    const std::string listening = address + ":" + std::to_string(port);
    // Each WebSocket holds a worker thread while it is open: enough for every viewer and a few page requests.
    const std::string threads = std::to_string(maximumViewers + 8);
    const char *options[] = {"listening_ports", listening.c_str(), "num_threads", threads.c_str(),
                             // Bounds a request (or a write to a page) that doesn't complete.
                             "request_timeout_ms", "10000",
                             // A quiet WebSocket (a paused preview) is pinged every 5 s: one whose browser has gone
                             // without closing it ends.
                             "enable_websocket_ping_pong", "yes", "websocket_timeout_ms", "5000",
                             // Small messages (state, a frame's last bytes) go at once, not after the peer's
                             // delayed acknowledgement.
                             "tcp_nodelay", "1", nullptr};
    mg_callbacks callbacks;
    memset(&callbacks, 0, sizeof callbacks);
    callbacks.log_message = keepServerMessage;
    firstServerMessage.clear();
    context = mg_start(&callbacks, this, options);
    if (!context) {
        error = "couldn't listen on " + listening + (firstServerMessage.empty() ? "" : ": " + firstServerMessage) +
                (port != 0 ? " (--port 0 takes any free port)" : "");
        mg_exit_library();
        return false;
    }
    mg_server_port ports[1];
    if (mg_get_server_ports(context, 1, ports) < 1) {
        error = "couldn't learn the port the server listens on";
        stop();
        return false;
    }
    listeningPort = ports[0].port;
    access = std::make_unique<AccessRules>(token, address);
    mg_set_websocket_handler(context, "/ws", handleWebSocketConnect, handleWebSocketReady, handleWebSocketData,
                             handleWebSocketClose, this);
    mg_set_request_handler(context, "/", handleRequest, this);
    return true;
}

void PreviewServer::stop() {
    if (!context) return;
    // Closes the WebSockets: their close handlers end the viewers' threads.
    mg_stop(context);
    context = nullptr;
    mg_exit_library();
}

bool PreviewServer::sendMessage(mg_connection *connection, bool binary, const std::string &message) {
    int opcode = binary ? MG_WEBSOCKET_OPCODE_BINARY : MG_WEBSOCKET_OPCODE_TEXT;
    return mg_websocket_write(connection, opcode, message.data(), message.size()) > 0;
}

bool PreviewServer::admit(mg_connection *connection, bool isWebSocket) {
    const mg_request_info *request = mg_get_request_info(connection);
    const char *host = mg_get_header(connection, "Host");
    std::string refusal;
    if (!access || !access->hostAllowed(host))
        refusal = "This server answers only to its own address (the Host header names another).\n";
    else if (!access->tokenMatches(tokenOf(request)))
        refusal = "Open the address ryn-runner serve printed: it carries the access token.\n";
    else if (isWebSocket && !access->originAllowed(mg_get_header(connection, "Origin")))
        refusal = "Only the preview's own page may open its WebSocket.\n";
    if (refusal.empty()) return true;
    sendPlain(connection, 403, "Forbidden", refusal);
    return false;
}

int PreviewServer::handleRequest(mg_connection *connection, void *self) {
    auto *server = static_cast<PreviewServer *>(self);
    if (!server->admit(connection, false)) return 403;
    const mg_request_info *request = mg_get_request_info(connection);
    if (strcmp(request->request_method, "GET") != 0) {
        sendPlain(connection, 405, "Method Not Allowed", "Only GET is served.\n");
        return 405;
    }
    const std::string path = request->local_uri ? request->local_uri : "/";
    if (path == "/frame.png")
        server->serveSnapshot(connection);
    else
        server->serveAsset(connection, path);
    return 200;
}

void PreviewServer::serveAsset(mg_connection *connection, const std::string &path) {
    const ServeAsset *asset = findServeAsset(path);
    if (!asset) {
        sendPlain(connection, 404, "Not Found", "No such file.\n");
        return;
    }
    std::string body(reinterpret_cast<const char *>(asset->bytes), asset->size);
    for (size_t at = body.find(tokenPlaceholder); at != std::string::npos; at = body.find(tokenPlaceholder, at))
        body.replace(at, strlen(tokenPlaceholder), token);
    std::string head = "HTTP/1.1 200 OK\r\nContent-Type: " + std::string(asset->contentType) +
                       "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n" +
                       commonHeaders(mg_get_header(connection, "Host")) + "\r\n";
    mg_write(connection, head.data(), head.size());
    mg_write(connection, body.data(), body.size());
}

void PreviewServer::serveSnapshot(mg_connection *connection) {
    std::string png;
    double time = 0;
    if (!content.snapshot || !content.snapshot(png, time)) {
        sendPlain(connection, 404, "Not Found", "There is no frame yet.\n");
        return;
    }
    char name[64];
    snprintf(name, sizeof name, "ryn-frame-%.3f.png", std::isfinite(time) ? time : 0.0);
    std::string head = "HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nContent-Length: " + std::to_string(png.size()) +
                       "\r\nContent-Disposition: attachment; filename=\"" + name + "\"\r\n" +
                       commonHeaders(mg_get_header(connection, "Host")) + "\r\n";
    mg_write(connection, head.data(), head.size());
    mg_write(connection, png.data(), png.size());
}

int PreviewServer::handleWebSocketConnect(const mg_connection *connection, void *self) {
    // civetweb hands a read-only connection here; the refusal is the only answer written on it.
    return static_cast<PreviewServer *>(self)->admit(const_cast<mg_connection *>(connection), true) ? 0 : 1;
}

void PreviewServer::handleWebSocketReady(mg_connection *connection, void *self) {
    auto *server = static_cast<PreviewServer *>(self);
    if (server->content.viewers->add(connection)) return;
    const std::string message = "{\"type\":\"error\",\"message\":\"too many pages are watching this preview (at most " +
                                std::to_string(maximumViewers) + ")\"}";
    sendMessage(connection, false, message);
    mg_websocket_write(connection, MG_WEBSOCKET_OPCODE_CONNECTION_CLOSE, "", 0);
}

int PreviewServer::handleWebSocketData(mg_connection *connection, int bits, char *data, size_t length, void *self) {
    auto *server = static_cast<PreviewServer *>(self);
    const int opcode = bits & 0x0f;
    if (opcode == MG_WEBSOCKET_OPCODE_CONNECTION_CLOSE) return 0;
    if (opcode != MG_WEBSOCKET_OPCODE_TEXT) return 1;  // pings, pongs; binary messages mean nothing here
    PageRequest request;
    std::string error;
    if (parsePageRequest(std::string(data, length), request, error)) {
        if (request.kind == PageRequest::Kind::acknowledge) {
            server->content.viewers->acknowledge(connection);
            return 1;
        }
        if (server->content.requests->push(std::move(request))) return 1;
        error = "too many requests at once: this one was dropped";
    }
    json_object *text = json_object_new_string(error.c_str());
    sendMessage(connection, false,
                std::string("{\"type\":\"error\",\"message\":") +
                    json_object_to_json_string_ext(text, JSON_C_TO_STRING_PLAIN) + "}");
    json_object_put(text);
    return 1;
}

void PreviewServer::handleWebSocketClose(const mg_connection *connection, void *self) {
    static_cast<PreviewServer *>(self)->content.viewers->remove(connection);
}

}  // namespace ryn::cli
