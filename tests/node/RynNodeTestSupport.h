// Helpers for the node-class tests (private to tests/node).
#pragma once

#include <gtest/gtest.h>

#include "RynGraphicsTestSupport.h"
#include "RynHeap.h"
#include "RynTestSupport.h"

namespace ryn::test {

/**
 * One node instance driven as the composition's generated code drives it: init, then the instance-data cell holds
 * one retain; fini, then that retain is released. `fini` is the class's fini function.
 */
template <typename Fini>
class NodeInstance {
public:
    NodeInstance(void *instanceData, Fini fini) : fini(fini), instanceData(instanceData) { RynRetain(instanceData); }
    ~NodeInstance() {
        fini(&instanceData);
        RynRelease(instanceData);
    }
    NodeInstance(const NodeInstance &) = delete;
    NodeInstance &operator=(const NodeInstance &) = delete;
    void **cell() { return &instanceData; }

private:
    Fini fini;
    void *instanceData;
};

/// Fails a test that leaves heap blocks or images behind.
using NodeTest = GraphicsTest;

}  // namespace ryn::test
