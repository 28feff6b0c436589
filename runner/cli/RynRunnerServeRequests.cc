/*
 * Turns a page's WebSocket message into a PageRequest with json-c, checking each kind's fields and
 * ranges, and queues it for the driver. RequestQueue guards a deque with a mutex and refuses a
 * push once it holds `capacity` requests. Each accepted push rings the Doorbell, an eventfd whose
 * descriptor the driver polls. The driver then pops requests oldest first and clears the doorbell.
 * parsePageRequest only reads; it is the server's connection threads that push.
 */
#include "RynRunnerServeRequests.h"

#include <json-c/json.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cmath>

#include "RynRunnerArguments.h"

namespace ryn::cli {

namespace {

/// The largest program text the page may send (as large as a shader file may be).
const size_t maximumProgramBytes = 1 << 20;

// True only when `key` is present with the wanted type; a double also takes an integer, so
// "value":2 reads as 2.0.
bool member(json_object *object, const char *key, json_type type, json_object *&value) {
    return json_object_object_get_ex(object, key, &value) &&
           (json_object_is_type(value, type) ||
            (type == json_type_double && json_object_is_type(value, json_type_int)));
}

// Sets request.kind before checking the rest, so on a false return the kind may already be set;
// each kind's branch returns.
bool readRequest(json_object *object, PageRequest &request, std::string &error) {
    json_object *type = nullptr, *value = nullptr, *other = nullptr;
    if (!member(object, "type", json_type_string, type)) {
        error = "a request needs a \"type\"";
        return false;
    }
    const std::string kind = json_object_get_string(type);
    if (kind == "play" || kind == "pause" || kind == "ack") {
        request.kind = kind == "play"    ? PageRequest::Kind::play
                       : kind == "pause" ? PageRequest::Kind::pause
                                         : PageRequest::Kind::acknowledge;
        return true;
    }
    if (kind == "time" || kind == "speed") {
        request.kind = kind == "time" ? PageRequest::Kind::time : PageRequest::Kind::speed;
        // A value that isn't a finite double is refused, so time and speed stay ordinary numbers.
        if (!member(object, "value", json_type_double, value) || !std::isfinite(json_object_get_double(value))) {
            error = kind + " needs a number";
            return false;
        }
        request.number = json_object_get_double(value);
        // The bound is inclusive: 1000 and -1000 pass, 1000.5 is refused.
        if (kind == "speed" && std::fabs(request.number) > 1000) {
            error = "the speed must be from -1000 to 1000";
            return false;
        }
        return true;
    }
    if (kind == "size") {
        request.kind = PageRequest::Kind::size;
        if (!member(object, "width", json_type_int, value) || !member(object, "height", json_type_int, other)) {
            error = "size needs a width and a height";
            return false;
        }
        // Rebuilds the "WxH" text so a page's size goes through the same checks as the option:
        // width 640 and height 480 become "640x480".
        return parsePreviewSize(
            std::to_string(json_object_get_int64(value)) + "x" + std::to_string(json_object_get_int64(other)),
            request.width, request.height, error);
    }
    if (kind == "depth") {
        request.kind = PageRequest::Kind::depth;
        if (!member(object, "value", json_type_int, value)) {
            error = "depth needs 8, 16 or 32";
            return false;
        }
        // The depth is checked as text, and the parsed result lands in request.text.
        return parseDepth(std::to_string(json_object_get_int64(value)), request.text, error);
    }
    if (kind == "port") {
        request.kind = PageRequest::Kind::port;
        if (!member(object, "name", json_type_string, other) || !member(object, "value", json_type_string, value)) {
            error = "port needs a name and a value (JSON text)";
            return false;
        }
        request.name = json_object_get_string(other);
        request.text = json_object_get_string(value);
        json_object *parsed = json_tokener_parse(request.text.c_str());
        // json-c parses the literal null to a null pointer, so "null" is accepted by name; any
        // other text that yields no object is refused.
        bool isJson = parsed || request.text == "null";
        json_object_put(parsed);
        if (!isJson) error = "'" + request.text + "' is not a JSON value (texts need quotes)";
        return isJson;
    }
    if (kind == "program") {
        request.kind = PageRequest::Kind::program;
        if (!member(object, "text", json_type_string, value)) {
            error = "program needs a text";
            return false;
        }
        // Copied with its length so an embedded NUL is kept and caught below, instead of silently
        // cutting the text.
        request.text.assign(json_object_get_string(value), static_cast<size_t>(json_object_get_string_len(value)));
        // The limit is 1 << 20 = 1,048,576 bytes.
        if (request.text.size() > maximumProgramBytes || request.text.find('\0') != std::string::npos) {
            error = "the program must be text of at most 1 MB";
            return false;
        }
        return true;
    }
    error = "no request '" + kind + "'";
    return false;
}

}  // namespace

bool parsePreviewSize(const std::string &text, int &width, int &height, std::string &error) {
    if (!parseSize(text, width, height, error)) return false;
    if (width <= maximumPreviewSide && height <= maximumPreviewSide) return true;
    error = "the preview is at most " + std::to_string(maximumPreviewSide) + "x" + std::to_string(maximumPreviewSide) +
            " (render makes larger frames)";
    return false;
}

bool parsePageRequest(const std::string &message, PageRequest &request, std::string &error) {
    json_tokener *tokener = json_tokener_new();
    json_object *object = json_tokener_parse_ex(tokener, message.c_str(), static_cast<int>(message.size()));
    // Parsing must end exactly at the message's end: `{"type":"play"} x` is refused as trailing
    // text.
    bool ok = object && json_object_is_type(object, json_type_object) &&
              json_tokener_get_parse_end(tokener) == message.size();
    if (!ok)
        error = "a request must be one JSON object";
    else
        ok = readRequest(object, request, error);
    json_object_put(object);
    json_tokener_free(tokener);
    return ok;
}

Doorbell::Doorbell() : eventDescriptor(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}

Doorbell::~Doorbell() {
    if (eventDescriptor >= 0) close(eventDescriptor);
}

// Each write adds one to the eventfd counter, which stays readable while the counter is nonzero.
void Doorbell::ring() {
    uint64_t one = 1;
    // A full counter is still readable: nothing is lost.
    [[maybe_unused]] ssize_t written = write(eventDescriptor, &one, sizeof one);
}

void Doorbell::clear() {
    uint64_t count = 0;
    // One read of a plain (non-semaphore) eventfd resets the counter to zero, however many rings
    // came; when nothing has been rung, the nonblocking read returns at once.
    [[maybe_unused]] ssize_t got = read(eventDescriptor, &count, sizeof count);
}

bool RequestQueue::push(PageRequest request) {
    {
        std::lock_guard<std::mutex> lock(mutex);
        // A full queue refuses the request rather than growing; the caller tells the page it was
        // dropped.
        if (requests.size() >= capacity) return false;
        requests.push_back(std::move(request));
    }
    // Rung only after the request is in the queue, so a driver woken by it finds the request on
    // its next pop.
    doorbell.ring();
    return true;
}

bool RequestQueue::pop(PageRequest &request) {
    std::lock_guard<std::mutex> lock(mutex);
    if (requests.empty()) return false;
    request = std::move(requests.front());
    requests.pop_front();
    return true;
}

}  // namespace ryn::cli
