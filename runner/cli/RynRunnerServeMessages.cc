/*
 * Builds the two JSON texts with json-c. Each message starts as an object held by a scoped Json
 * wrapper, and add() hands every new value to its parent. The text is serialised plainly, without
 * escaped slashes, before the wrapper frees the whole tree. Lists become arrays of small objects,
 * so a page reads each name, value or compiler message by key.
 */
#include "RynRunnerServeMessages.h"

#include <json-c/json.h>

namespace ryn::cli {

namespace {

/// Owns a json-c object for the length of a scope.
struct Json {
    json_object *object;
    explicit Json(json_object *object) : object(object) {}
    // Releasing the top object frees every value added beneath it, because each add transferred
    // ownership.
    ~Json() { json_object_put(object); }
    Json(const Json &) = delete;
    Json &operator=(const Json &) = delete;
    std::string text() const {
        // json-c owns the returned characters, so they are copied into the std::string before the
        // destructor frees the object.
        return json_object_to_json_string_ext(object, JSON_C_TO_STRING_PLAIN | JSON_C_TO_STRING_NOSLASHESCAPE);
    }
};

/// The object takes `value` (json-c's ownership rule).
void add(json_object *object, const char *key, json_object *value) {
    json_object_object_add(object, key, value);
}

/// A new JSON string the caller owns.
json_object *string(const std::string &text) {
    // The length is passed explicitly, so text containing NUL bytes is kept whole.
    return json_object_new_string_len(text.data(), static_cast<int>(text.size()));
}

/// A new array of {"name", "value"} the caller owns.
json_object *namedValues(const std::vector<std::pair<std::string, std::string>> &list) {
    json_object *array = json_object_new_array();
    for (const auto &item : list) {
        json_object *entry = json_object_new_object();
        add(entry, "name", string(item.first));
        add(entry, "value", string(item.second));
        // The array now owns the entry.
        json_object_array_add(array, entry);
    }
    return array;
}

}  // namespace

std::string stateMessage(const PreviewState &state) {
    Json message(json_object_new_object());
    add(message.object, "type", string("state"));
    add(message.object, "playing", json_object_new_boolean(state.playing));
    add(message.object, "time", json_object_new_double(state.time));
    add(message.object, "speed", json_object_new_double(state.speed));
    add(message.object, "width", json_object_new_int(state.width));
    add(message.object, "height", json_object_new_int(state.height));
    add(message.object, "depth", json_object_new_int(state.depth));
    add(message.object, "fps", json_object_new_int(state.framesPerSecond));
    add(message.object, "frameMs", json_object_new_double(state.frameMilliseconds));
    add(message.object, "viewers", json_object_new_int64(static_cast<int64_t>(state.viewers)));
    add(message.object, "inputs", namedValues(state.inputs));
    add(message.object, "ports", namedValues(state.ports));
    // The notice members appear only once a notice has happened; its number rises with each one,
    // so a page can tell a repeat of the same text from one it already showed.
    if (state.noticeNumber > 0) {
        add(message.object, "notice", string(state.notice));
        add(message.object, "noticeNumber", json_object_new_int64(state.noticeNumber));
    }
    return message.text();
}

std::string programMessage(const ProgramReport &report) {
    Json message(json_object_new_object());
    add(message.object, "type", string("program"));
    add(message.object, "source", string(report.source));
    add(message.object, "path", string(report.path));
    add(message.object, "text", string(report.text));
    add(message.object, "status", string(report.status));
    // Left out entirely when the file was last read without trouble.
    if (!report.fileProblem.empty()) add(message.object, "fileProblem", string(report.fileProblem));
    json_object *list = json_object_new_array();
    for (const CompilerMessage &item : report.messages) {
        json_object *entry = json_object_new_object();
        add(entry, "line", json_object_new_int(item.line));
        add(entry, "kind", string(item.kind));
        add(entry, "text", string(item.text));
        json_object_array_add(list, entry);
    }
    // Always present, as an empty array when the compiler reported nothing.
    add(message.object, "messages", list);
    return message.text();
}

}  // namespace ryn::cli
