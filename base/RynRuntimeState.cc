#include "RynRuntimeState.h"

#include "RynLog.h"
#include "RynRuntimePersistentState.h"

RynRuntimeState::~RynRuntimeState() { delete persistentState; }

void RynRuntimeState::createPersistentState(const std::string &workingDirectory) {
    if (persistentState) return;
    persistentState = new RynRuntimePersistentState(workingDirectory);
    persistentState->setRuntimeState(this);
}

namespace ryn {

RynRuntimePersistentState *getPersistentState(const RynCompositionState *compositionState) {
    RynAssert(compositionState && compositionState->runtimeState);
    RynRuntimePersistentState *persistentState =
        static_cast<RynRuntimeState *>(compositionState->runtimeState)->getPersistentState();
    RynAssert(persistentState);
    return persistentState;
}

}  // namespace ryn
