#include "RynRuntime.h"

#include <dlfcn.h>
#include <getopt.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <atomic>
#include <stdexcept>
#include <string>
#include <vector>

#include "RynLog.h"
#include "RynRuntimeCompositionObject.h"
#include "RynRuntimeGpuOption.h"
#include "RynRuntimeLookUp.h"
#include "RynRuntimeOptions.h"
#include "RynRuntimePersistentState.h"
#include "RynRuntimeState.h"

// Both are written once, on the main thread, by rynInitInProcess before the composition starts any other thread
// that reads them.
void *rynRuntimeState = nullptr;

namespace {

RynRuntimeState *runtimeState = nullptr;
/// rynInitInProcess got the composition started (read by `main`).
std::atomic<bool> compositionStarted{false};

/// The runtime state an entry point works on: the composition state's, else the process's; may be null.
RynRuntimeState *runtimeStateFor(RynCompositionState *compositionState) {
    RynRuntimeState *found = ryn::findRuntimeState(compositionState);
    return found ? found : runtimeState;
}

// Returns a new copy of the process's current directory ("" when it can't be read) that the caller frees.
char *copyCurrentDirectory() {
    char *copy = strdup(RynRuntimePersistentState::getCurrentWorkingDirectory().c_str());
    RynAssert(copy);
    return copy;
}

enum OptionIndex {
    optionHelp = 0,
    optionControl = 1,
    optionTelemetry = 2,
    optionPause = 3,
    optionLoader = 4,
    optionRunnerPipe = 5,
    optionContinueIfRunnerDies = 6,
    optionLicenses = 7,
    optionRunnerPid = 8,
    optionGpu = 9,
    optionListGpus = 10,
};

const struct option options[] = {
    {"help", no_argument, nullptr, 0},
    {"ryn-control", required_argument, nullptr, 0},
    {"ryn-telemetry", required_argument, nullptr, 0},
    {"ryn-pause", no_argument, nullptr, 0},
    {"ryn-loader", required_argument, nullptr, 0},
    {"ryn-runner-pipe", required_argument, nullptr, 0},
    {"ryn-continue-if-runner-dies", no_argument, nullptr, 0},
    {"ryn-licenses", no_argument, nullptr, 0},
    {"ryn-runner-pid", required_argument, nullptr, 0},
    {"ryn-gpu", required_argument, nullptr, 0},
    {"ryn-list-gpus", no_argument, nullptr, 0},
    {nullptr, 0, nullptr, 0},
};

/// Replaces a heap copy of an option's argument with a copy of the new one.
void replaceText(char *&text, const char *argument) {
    free(text);
    text = strdup(argument);
    RynAssert(text);
}

}  // namespace

namespace ryn {

bool hasStartedComposition() {
    return compositionStarted.load();
}

}  // namespace ryn

void rynInit(int argc, char **argv) {
    // Arguments beginning "-psn_" come from the platform's launcher, not the user.
    char **filtered = static_cast<char **>(calloc(static_cast<size_t>(argc) + 1, sizeof(char *)));
    RynAssert(filtered);
    int filteredCount = 0;
    bool hasProcessSerialNumber = false;
    for (int i = 0; i < argc; ++i) {
        if (strncmp(argv[i], "-psn_", 5) == 0)
            hasProcessSerialNumber = true;
        else
            filtered[filteredCount++] = argv[i];
    }

    bool help = false, licenses = false, startPaused = false, continueIfRunnerDies = false, listGpus = false;
    char *controlUrl = nullptr, *telemetryUrl = nullptr;
    int runnerPipe = -1;
    pid_t runnerPid = 0;
    // Why options that name something outside the process can't be used; reported once --help has had its say.
    std::vector<std::string> optionErrors;

    optind = 0;  // a full re-initialisation of the parser, also when called twice
    int optionIndex = 0;
    int result;
    while ((result = getopt_long(filteredCount, filtered, "", options, &optionIndex)) != -1) {
        if (result == '?') continue;  // getopt has printed its diagnostic
        switch (optionIndex) {
            case optionHelp:
                help = true;
                break;
            case optionControl:
                replaceText(controlUrl, optarg);
                break;
            case optionTelemetry:
                replaceText(telemetryUrl, optarg);
                break;
            case optionPause:
                startPaused = true;
                break;
            case optionLoader:
                break;
            case optionRunnerPipe: {
                std::string error = ryn::checkRunnerPipeOption(optarg, runnerPipe);
                if (!error.empty()) optionErrors.push_back(error);
                break;
            }
            case optionContinueIfRunnerDies:
                continueIfRunnerDies = true;
                break;
            case optionLicenses:
                licenses = true;
                break;
            case optionRunnerPid: {
                std::string error = ryn::checkRunnerPidOption(optarg, runnerPid);
                if (!error.empty()) optionErrors.push_back(error);
                break;
            }
            case optionGpu: {
                std::string error = ryn::chooseGpuOption(optarg);
                if (!error.empty()) optionErrors.push_back(error);
                break;
            }
            case optionListGpus:
                listGpus = true;
                break;
        }
    }
    free(filtered);

    if (help) {
        printf(
            "Usage: %s [options]\n"
            "Options:\n"
            "  --help                                   Display this information.\n"
            "  --ryn-licenses                           Display license information.\n",
            argc > 0 ? argv[0] : "");
        exit(0);
    }
    if (listGpus) {
        free(controlUrl);
        free(telemetryUrl);
        exit(ryn::printGpus());
    }
    if (licenses) {
        ryn::printLicenses();
        free(controlUrl);
        free(telemetryUrl);
        exit(0);
    }

    if (!optionErrors.empty()) {
        // The composition isn't started, so that `main` ends with status 1.
        for (const std::string &error : optionErrors)
            RynLog("RynRuntime", __LINE__, "rynInit", "The composition couldn't start because %s", error.c_str());
        free(controlUrl);
        free(telemetryUrl);
        return;
    }

    // The device is chosen: EGL starts now, beside the runtime's set-up and the runner's handshake.
    ryn::prepareGpuInBackground();

    // The object holding the runtime and the composition, with what it exports: the composition's entry points are
    // looked up there by name.
    void *executableHandle = ryn::openCompositionObject();
    if (!executableHandle) {
        RynLog("RynRuntime", __LINE__, "rynInit",
               "The composition couldn't be started because a handle to the executable couldn't be obtained : %s",
               dlerror());
        free(controlUrl);
        free(telemetryUrl);
        return;
    }

    rynInitInProcess(nullptr, controlUrl, telemetryUrl, startPaused, runnerPid, runnerPipe, continueIfRunnerDies, "",
                     executableHandle, nullptr, hasProcessSerialNumber);
    dlclose(executableHandle);
    free(controlUrl);
    free(telemetryUrl);
}

void rynInitInProcess(void *zmqContext, const char *controlUrl, const char *telemetryUrl, bool startPaused,
                      pid_t runnerPid, int runnerPipe, bool continueIfRunnerDies, const char *workingDirectory,
                      void *executableHandle, RynRuntimeState *previousRuntimeState, bool initApp) {
    compositionStarted = false;
    runtimeState = previousRuntimeState ? previousRuntimeState : new RynRuntimeState;
    rynRuntimeState = runtimeState;

    // For the set-up and start, code that asks for the current composition finds this one.
    RynCompositionState *compositionState = rynCreateCompositionState(runtimeState, "");
    rynAddCompositionStateToThreadLocalStorage(compositionState);

    try {
        runtimeState->init(zmqContext, controlUrl, telemetryUrl, startPaused, runnerPid, runnerPipe,
                           continueIfRunnerDies, workingDirectory, executableHandle);
    } catch (const std::exception &error) {
        RynLog("RynRuntime", __LINE__, "rynInitInProcess", "%s", error.what());
        rynRemoveCompositionStateFromThreadLocalStorage();
        rynFreeCompositionState(compositionState);
        return;
    }

    if (initApp) {
        auto appInit = reinterpret_cast<void (*)(void)>(dlsym(RTLD_DEFAULT, "RynApp_init"));
        if (appInit) appInit();
    }

    runtimeState->startComposition();
    compositionStarted = true;

    // A node asked to stop while the composition was being set up or started.
    if (runtimeState->getPersistentState()->isStopRequested()) runtimeState->stopCompositionAsOrderedByComposition();

    rynRemoveCompositionStateFromThreadLocalStorage();
    rynFreeCompositionState(compositionState);
}

RynRuntimeState *rynFini(void) {
    if (runtimeState) runtimeState->fini();
    return runtimeState;
}

void rynFiniRuntimeState(RynRuntimeState *state) {
    // The process's entry points must not reach a runtime state that is gone.
    if (state && state == runtimeState) {
        runtimeState = nullptr;
        rynRuntimeState = nullptr;
    }
    delete state;
}

char *rynGetWorkingDirectory(RynCompositionState *compositionState) {
    RynRuntimeState *state = runtimeStateFor(compositionState);
    if (!state || !state->getPersistentState()) return copyCurrentDirectory();
    return state->getPersistentState()->getWorkingDirectory();
}

pid_t rynGetRunnerPid(RynCompositionState *compositionState) {
    RynRuntimeState *state = runtimeStateFor(compositionState);
    return state ? state->getRunnerPid() : -1;
}

void rynStopComposition(RynCompositionState *compositionState) {
    RynRuntimeState *state = runtimeStateFor(compositionState);
    if (state && state->getPersistentState()) state->stopCompositionAsOrderedByComposition();
}

void rynAddCompositionFiniCallback(RynCompositionState *compositionState, void (*callback)(void)) {
    RynRuntimeState *state = runtimeStateFor(compositionState);
    if (state && state->getPersistentState()) state->getPersistentState()->addFiniCallback(callback);
}

void rynDisableTermination(RynCompositionState *compositionState) {
    if (RynRuntimeState *state = runtimeStateFor(compositionState)) state->disableTermination();
}

void rynEnableTermination(RynCompositionState *compositionState) {
    if (RynRuntimeState *state = runtimeStateFor(compositionState)) state->enableTermination();
}

bool rynIsCurrentCompositionStopped(void) {
    // Without a runtime state nothing runs that could ever stop.
    return runtimeState ? runtimeState->isStopped() : true;
}
