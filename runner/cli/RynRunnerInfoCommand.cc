// `ryn-runner info`: what the composition publishes (names, types, details, current values) and the settings the
// runner can change, read from a composition started paused.
#include <json-c/json.h>
#include <stdio.h>

#include <algorithm>

#include "RynRunnerCommands.h"
#include "RynRunnerSession.h"

namespace ryn::cli {

namespace {

/// The ports behind the render options, with the option that sets each.
const char *const settings[][2] = {
    {"ChangeSpeed:speed", "--speed"},
    {"ImageWithShadertoy:colorDepth", "--depth"},
    {"ImageWithShadertoy:fragmentShader", "--shader"},
    {"ImageWithShadertoy:Channel0", "--channel0"},
    {"ImageWithShadertoy:Channel1", "--channel1"},
    {"ImageWithShadertoy:Channel2", "--channel2"},
    {"ImageWithShadertoy:Channel3", "--channel3"},
    {"ImageWithShadertoy:frameRate", "--fps"},
    {"ImageWithShadertoy:firstFrameTime", "--time"},
};

/// A table printed with aligned columns.
class Table {
public:
    void add(std::vector<std::string> row) { rows.push_back(std::move(row)); }
    bool empty() const { return rows.empty(); }
    // Sizes each column to its widest cell over all rows, the header included; rows may differ in
    // length.
    void print() const {
        std::vector<size_t> widths;
        for (const auto &row : rows)
            for (size_t i = 0; i < row.size(); ++i) {
                if (widths.size() <= i) widths.push_back(0);
                widths[i] = std::max(widths[i], row[i].size());
            }
        for (const auto &row : rows) {
            std::string line;
            for (size_t i = 0; i < row.size(); ++i)
                line += "  " + (i + 1 < row.size() ? row[i] + std::string(widths[i] - row[i].size(), ' ') : row[i]);
            printf("%s\n", line.c_str());
        }
    }

private:
    std::vector<std::vector<std::string>> rows;
};

/// A value as a person reads it: images by their size, long texts by their length, the rest as JSON.
std::string describeValue(const Text &json, const std::string &type) {
    // An absent value or JSON null gets a placeholder, a distinct one for images.
    if (!json || *json == "null") return type == "RynImage" ? "(no image yet)" : "(none)";
    // Text that doesn't parse leaves value null, so neither branch matches and the raw JSON is
    // shown.
    json_object *value = json_tokener_parse(json->c_str());
    std::string text = *json;
    json_object *wide = nullptr, *high = nullptr;
    if (type == "RynImage" && json_object_object_get_ex(value, "pixelsWide", &wide) &&
        json_object_object_get_ex(value, "pixelsHigh", &high)) {
        text =
            std::to_string(json_object_get_int64(wide)) + "x" + std::to_string(json_object_get_int64(high)) + " image";
    } else if (json_object_is_type(value, json_type_string) && json_object_get_string_len(value) > 40) {
        std::string string = json_object_get_string(value);
        text = "a text of " + std::to_string(std::count(string.begin(), string.end(), '\n') + 1) + " lines";
    }
    json_object_put(value);
    return text;
}

/// Compact JSON for the details column; the text itself if it doesn't parse.
std::string compact(const Text &json) {
    if (!json) return "";
    json_object *value = json_tokener_parse(json->c_str());
    // JSON_C_TO_STRING_PLAIN drops the spaces json-c adds by default. The returned text belongs to
    // value, so it is copied into text before the put.
    std::string text = value ? json_object_to_json_string_ext(value, JSON_C_TO_STRING_PLAIN) : *json;
    json_object_put(value);
    return text;
}

std::string textOf(const Text &text) {
    // A null entry in a name or type list shows as "(null)".
    return text.value_or("(null)");
}

int listPorts(Session &session, const std::string &path) {
    ControlClient &control = session.control();
    auto inputNames = control.getPublishedInputNames();
    auto inputTypes = control.getPublishedInputTypes();
    auto inputDetails = control.getPublishedInputDetails();
    auto outputNames = control.getPublishedOutputNames();
    auto outputTypes = control.getPublishedOutputTypes();
    auto outputDetails = control.getPublishedOutputDetails();
    // All six lists are fetched before anything is printed, so a failed call ends the command with
    // only an error and nothing on standard output.
    for (const Status *call : {static_cast<const Status *>(&inputNames), static_cast<const Status *>(&inputTypes),
                               static_cast<const Status *>(&inputDetails), static_cast<const Status *>(&outputNames),
                               static_cast<const Status *>(&outputTypes), static_cast<const Status *>(&outputDetails)})
        if (!*call) {
            fprintf(stderr, "ryn-runner: error: %s\n", session.explainFailure(call->error).c_str());
            return exitFailure;
        }

    printf("Composition: %s\n\nPublished inputs:\n", path.c_str());
    Table inputs;
    inputs.add({"NAME", "TYPE", "VALUE", "DETAILS"});
    for (size_t i = 0; i < inputNames.value.size(); ++i) {
        std::string name = textOf(inputNames.value[i]);
        // The type and details lists may be shorter than the names; a missing entry shows empty.
        std::string type = i < inputTypes.value.size() ? textOf(inputTypes.value[i]) : "";
        // Each value is a separate call, and one that fails marks only its own row "(unreadable)".
        auto value = control.getPublishedInputValue(name);
        inputs.add({name, type, value ? describeValue(value.value, type) : "(unreadable)",
                    i < inputDetails.value.size() ? compact(inputDetails.value[i]) : ""});
    }
    inputs.print();

    printf("\nPublished outputs:\n");
    Table outputs;
    outputs.add({"NAME", "TYPE", "VALUE", "DETAILS"});
    for (size_t i = 0; i < outputNames.value.size(); ++i) {
        std::string name = textOf(outputNames.value[i]);
        std::string type = i < outputTypes.value.size() ? textOf(outputTypes.value[i]) : "";
        auto value = control.getPublishedOutputValue(name);
        outputs.add({name, type, value ? describeValue(value.value, type) : "(unreadable)",
                     i < outputDetails.value.size() ? compact(outputDetails.value[i]) : ""});
    }
    outputs.print();

    Table changeable;
    for (const auto &setting : settings) {
        auto value = control.getInputPortValue("", setting[0]);
        // Only settings that answer with a value are listed. An empty type means no image summary
        // applies, and the section is skipped when no setting answers.
        if (value && value.value)
            changeable.add({setting[0], describeValue(value.value, ""), "(render " + std::string(setting[1]) + ")"});
    }
    if (!changeable.empty()) {
        printf("\nSettings the runner can change:\n");
        changeable.print();
    }
    fflush(stdout);
    return exitSuccess;
}

}  // namespace

int runInfo(const std::vector<std::string> &list, CommonOptions common) {
    // A non-negative status ends the command at once; a negative one means the options were read
    // and the command goes on.
    int status = readCommonOptionsOnly("info", list, common);
    if (status >= 0) return status;

    InterruptWatch interrupt;
    Terminal terminal(false);
    std::string path;
    std::unique_ptr<Session> session = startCommandSession(common, true, terminal, interrupt, status, &path);
    if (!session) return status;
    status = listPorts(*session, path);
    // finish() runs even when listing failed. Its exit status is checked only after a successful
    // listing, so the first error is the one reported.
    ExitStatus ending = session->finish();
    if (status == exitSuccess && !ending.isCleanExit()) {
        terminal.printError("the composition " + Session::describe(ending) + " while stopping");
        return exitFailure;
    }
    // An interrupt overrides the listing's own status.
    return interrupt.interrupted() ? exitInterrupted : status;
}

}  // namespace ryn::cli
