// Private to the ryn-runner serve tests and benchmark: a WebSocket client of the preview (civetweb's client), which
// collects what the server sends and acknowledges frames as the page does; and plain HTTP requests.
#pragma once

#include <arpa/inet.h>
#include <civetweb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <string.h>
#include <sys/socket.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace ryn::test {

/// A frame as it arrived: its time and number from the header, and the JPEG.
struct PreviewFrame {
    double time = 0;
    uint32_t number = 0;
    std::string jpeg;
    std::chrono::steady_clock::time_point arrived;
};

/// One connection to a preview. Thread-safe: civetweb's client thread fills it, the test reads it.
class PreviewClient {
public:
    /// Connects to `port` with `token` (and `origin` as its Origin header, when not empty). With `acknowledge`, each
    /// frame is acknowledged as it arrives (as fast as a client can take them); without, none is.
    PreviewClient(int port, const std::string &token, bool acknowledge = true, const std::string &origin = "")
        : acknowledging(acknowledge) {
        char error[256] = "";
        const std::string path = "/ws?token=" + token;
        connection = mg_connect_websocket_client("127.0.0.1", port, 0, error, sizeof error, path.c_str(),
                                                 origin.empty() ? nullptr : origin.c_str(), onData, onClose, this);
        if (!connection)
            connectError = error;
        else
            sendSmallMessagesAtOnce(port);
    }
    ~PreviewClient() {
        if (connection) mg_close_connection(connection);
    }
    PreviewClient(const PreviewClient &) = delete;
    PreviewClient &operator=(const PreviewClient &) = delete;

    bool connected() const { return connection != nullptr; }
    std::string connectionError() const { return connectError; }

    /// Sends a request (JSON text).
    void send(const std::string &json) {
        std::lock_guard<std::mutex> lock(writing);
        mg_websocket_client_write(connection, MG_WEBSOCKET_OPCODE_TEXT, json.data(), json.size());
    }
    /// Acknowledges one frame (for a client made without automatic acknowledgements).
    void acknowledge() { send("{\"type\":\"ack\"}"); }

    /// Waits until `condition` (called under the client's lock) holds; false after `timeout`.
    bool waitFor(const std::function<bool()> &condition, std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, timeout, condition);
    }

    // Read under the lock (in waitFor's condition) or through these copies.
    std::vector<PreviewFrame> frames;  ///< every frame received (the JPEGs of the last 64 only)
    std::string state;                 ///< the last state message
    std::string program;               ///< the last program report
    std::vector<std::string> errors;   ///< error messages
    bool closed = false;

    std::vector<PreviewFrame> framesCopy() {
        std::lock_guard<std::mutex> lock(mutex);
        return frames;
    }
    std::string programCopy() {
        std::lock_guard<std::mutex> lock(mutex);
        return program;
    }
    std::string stateCopy() {
        std::lock_guard<std::mutex> lock(mutex);
        return state;
    }
    size_t frameCount() {
        std::lock_guard<std::mutex> lock(mutex);
        return frames.size();
    }

private:
    /// Browsers send small WebSocket messages at once (TCP_NODELAY); civetweb's client leaves Nagle's algorithm on,
    /// which would hold an acknowledgement back until the server acknowledges the one before. It gives no access to
    /// its socket: the client's sockets to `port` are found among the process's descriptors.
    static void sendSmallMessagesAtOnce(int port) {
        for (int descriptor = 3; descriptor < 1024; ++descriptor) {
            sockaddr_in peer;
            socklen_t size = sizeof peer;
            if (getpeername(descriptor, reinterpret_cast<sockaddr *>(&peer), &size) != 0 ||
                peer.sin_family != AF_INET || ntohs(peer.sin_port) != port)
                continue;
            int on = 1;
            setsockopt(descriptor, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        }
    }

    static int onData(mg_connection *connection, int bits, char *data, size_t length, void *self) {
        auto *client = static_cast<PreviewClient *>(self);
        const int opcode = bits & 0x0f;
        if (opcode == MG_WEBSOCKET_OPCODE_CONNECTION_CLOSE) return 0;
        if (opcode == MG_WEBSOCKET_OPCODE_BINARY && length >= 16) {
            PreviewFrame frame;
            memcpy(&frame.time, data, 8);
            memcpy(&frame.number, data + 8, 4);
            frame.jpeg.assign(data + 16, length - 16);
            frame.arrived = std::chrono::steady_clock::now();
            {
                std::lock_guard<std::mutex> lock(client->mutex);
                client->frames.push_back(std::move(frame));
                if (client->frames.size() > 64) client->frames[client->frames.size() - 65].jpeg.clear();
                client->changed.notify_all();
            }
            if (client->acknowledging) {
                std::lock_guard<std::mutex> lock(client->writing);
                static const char acknowledgement[] = "{\"type\":\"ack\"}";
                mg_websocket_client_write(connection, MG_WEBSOCKET_OPCODE_TEXT, acknowledgement,
                                          sizeof acknowledgement - 1);
            }
        } else if (opcode == MG_WEBSOCKET_OPCODE_TEXT) {
            std::string text(data, length);
            std::lock_guard<std::mutex> lock(client->mutex);
            if (text.find("\"type\":\"state\"") != std::string::npos)
                client->state = text;
            else if (text.find("\"type\":\"program\"") != std::string::npos)
                client->program = text;
            else
                client->errors.push_back(text);
            client->changed.notify_all();
        }
        return 1;
    }
    static void onClose(const mg_connection *, void *self) {
        auto *client = static_cast<PreviewClient *>(self);
        std::lock_guard<std::mutex> lock(client->mutex);
        client->closed = true;
        client->changed.notify_all();
    }

    const bool acknowledging;
    mg_connection *connection = nullptr;
    std::string connectError;
    std::mutex writing;  ///< one write on the connection at a time
    std::mutex mutex;    ///< guards the collected messages
    std::condition_variable changed;
};

/// GETs `target` ("/?token=...") from 127.0.0.1:`port` with `host` as the Host header (empty: the usual one);
/// returns the status (-1 when the request fails) and fills `body`.
inline int httpGet(int port, const std::string &target, std::string *body = nullptr, const std::string &host = "") {
    char error[256] = "";
    const std::string hostHeader = host.empty() ? "127.0.0.1:" + std::to_string(port) : host;
    mg_connection *connection =
        mg_download("127.0.0.1", port, 0, error, sizeof error,
                    "GET %s HTTP/1.1\r\nHost: %s\r\nConnection: close\r\n\r\n", target.c_str(), hostHeader.c_str());
    if (!connection) return -1;
    int status = mg_get_response_info(connection)->status_code;
    if (body) {
        body->clear();
        char buffer[8192];
        for (int got; (got = mg_read(connection, buffer, sizeof buffer)) > 0;)
            body->append(buffer, static_cast<size_t>(got));
    }
    mg_close_connection(connection);
    return status;
}

}  // namespace ryn::test
