/**
 * The preview's HTTP and WebSocket server (civetweb): the page and its files from the executable, the current frame
 * as PNG at /frame.png, and the viewers' WebSockets at /ws. Every request must pass the access rules (token, Host,
 * Origin) or gets 403, before anything else is looked at.
 *
 * start() and stop() on one thread (the driver's); the handlers run on civetweb's threads.
 */
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "RynRunnerServeAccess.h"
#include "RynRunnerServeRequests.h"
#include "RynRunnerServeViewers.h"

struct mg_context;
struct mg_connection;

namespace ryn::cli {

/// What the server serves from the preview.
struct ServedContent {
    ViewerHub *viewers = nullptr;
    RequestQueue *requests = nullptr;
    /// The current frame as PNG, and its time; false when there is none.
    std::function<bool(std::string &png, double &time)> snapshot;
};

class PreviewServer {
public:
    /// How many connections at once: viewers and page requests (each WebSocket holds a thread of the server).
    static constexpr size_t maximumViewers = 8;

    PreviewServer(const ServedContent &content, std::string token);
    /// Stops the server (see stop()).
    ~PreviewServer();
    PreviewServer(const PreviewServer &) = delete;
    PreviewServer &operator=(const PreviewServer &) = delete;

    /// Listens on `address` (an IPv4 address) and `port` (0: any free one); false, with `error` set, when it can't.
    bool start(const std::string &address, int port, std::string &error);
    /// The port it listens on.
    int port() const { return listeningPort; }
    /// Closes every connection and waits for the server's threads. Idempotent.
    void stop();

    /// Sends one WebSocket message on `connection`; false when it can't (the sender the viewer hub uses).
    static bool sendMessage(mg_connection *connection, bool binary, const std::string &message);

private:
    static int handleRequest(mg_connection *connection, void *self);
    static int handleWebSocketConnect(const mg_connection *connection, void *self);
    static void handleWebSocketReady(mg_connection *connection, void *self);
    static int handleWebSocketData(mg_connection *connection, int bits, char *data, size_t length, void *self);
    static void handleWebSocketClose(const mg_connection *connection, void *self);
    /// Whether the request on `connection` passes the access rules; when it doesn't, a 403 has been sent.
    bool admit(mg_connection *connection, bool isWebSocket);
    void serveAsset(mg_connection *connection, const std::string &path);
    void serveSnapshot(mg_connection *connection);

    ServedContent content;
    std::string token;
    std::unique_ptr<AccessRules> access;  ///< set before any handler is registered; read only after
    mg_context *context = nullptr;
    int listeningPort = 0;
};

}  // namespace ryn::cli
