/**
 * This file is private to base/: how the C entry points find the runtime's objects through the caller's composition
 * state. Every look-up of the process-wide state by a composition state is here, so that no class needs its owner to
 * reach a collaborator.
 *
 * Thread-safe: the objects found are made before the composition runs and live as long as the runtime state.
 */
#pragma once

#include "RynCompositionState.h"

class RynCompositionDiff;
class RynNodeRegistry;
class RynRuntimePersistentState;
class RynRuntimeState;
class RynTelemetryPublisher;
class RynThreadManager;

namespace ryn {

/// The runtime state the composition state carries, or null (no composition state, or none in it).
RynRuntimeState *findRuntimeState(const RynCompositionState *compositionState);
/// Its persistent state, or null.
RynRuntimePersistentState *findPersistentState(const RynCompositionState *compositionState);
/// Its telemetry publisher, or null.
RynTelemetryPublisher *findTelemetryPublisher(const RynCompositionState *compositionState);
/// Its node registry, or null.
RynNodeRegistry *findNodeRegistry(const RynCompositionState *compositionState);

/// The persistent state reached through a composition state's runtime state. A missing composition state,
/// runtime state or persistent state is a broken invariant of the caller.
RynRuntimePersistentState *getPersistentState(const RynCompositionState *compositionState);
/// The persistent state's objects, under the same invariant.
RynNodeRegistry *getNodeRegistry(const RynCompositionState *compositionState);
RynCompositionDiff *getCompositionDiff(const RynCompositionState *compositionState);
RynThreadManager *getThreadManager(const RynCompositionState *compositionState);

}  // namespace ryn
