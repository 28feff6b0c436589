// The runtime and the control channel call type functions they find by name in the running program. This program
// is linked like the composition's executable (the whole type library, symbols exported) and looks
// them up with dlsym only: nothing here refers to them directly.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

// Finds a name among the symbols the running program exports, and returns null when none matches.
void *lookUp(const std::string &name) {
    // dlopen(nullptr) gives a handle to the main program. The function-local static opens it once,
    // on first use, and keeps it for the whole run.
    static void *self = dlopen(nullptr, RTLD_NOW);
    return dlsym(self, name.c_str());
}

TEST(RynTypeSymbols, AllowedColorDepthsAreFoundAndCounted) {
    using MakeList = void *(*)();
    using Count = uint64_t (*)(void *);
    using Hold = void (*)(void *);
    // Each pointer is cast from dlsym's void pointer to the signature this test assumes; the
    // lookup itself checks no types.
    auto allowed = reinterpret_cast<MakeList>(lookUp("RynImageColorDepth_getAllowedValues"));
    auto count = reinterpret_cast<Count>(lookUp("RynListGetCount_RynImageColorDepth"));
    auto retain = reinterpret_cast<Hold>(lookUp("RynList_RynImageColorDepth_retain"));
    auto release = reinterpret_cast<Hold>(lookUp("RynList_RynImageColorDepth_release"));
    // If any lookup failed, this assertion ends the test before a null pointer could be called.
    ASSERT_TRUE(allowed && count && retain && release) << dlerror();
    void *list = allowed();
    // The list is retained before use and released afterwards, so the test's own references
    // balance; three allowed colour depths are expected.
    retain(list);
    EXPECT_EQ(count(list), 3u);
    release(list);
}

// Builds every expected name, then checks each one. Each type gets the eight contract names for
// the type and for its list, as in "RynBoolean_retain" and "RynList_RynBoolean_retain". It also
// gets nineteen verb-first list names such as "RynListGetCount_RynBoolean". Ordered types add four
// comparison names, giving 39 names for an ordered type and 35 for each image enum.
TEST(RynTypeSymbols, EveryFunctionOfTheTypesAndListsIsExported) {
    const char *types[] = {"RynBoolean", "RynInteger",         "RynReal",         "RynPoint2d", "RynPoint3d",
                           "RynPoint4d", "RynImageColorDepth", "RynImageWrapMode"};
    // dlsym finds data as well as functions, so the __moduleDetails constants are checked in the
    // same way.
    const char *contract[] = {"__moduleDetails", "_makeFromJson", "_getJson", "_getSummary",
                              "_makeFromString", "_getString",    "_retain",  "_release"};
    const char *listVerbs[] = {"Create",           "CreateWithCount", "Copy",      "Destroy",     "GetData",
                               "GetCount",         "GetValue",        "SetValue",  "InsertValue", "PrependValue",
                               "AppendValue",      "ExchangeValues",  "Shuffle",   "Reverse",     "Subset",
                               "RemoveFirstValue", "RemoveLastValue", "RemoveAll", "RemoveValue"};
    const char *comparedVerbs[] = {"Sort", "RemoveDuplicates"};
    const char *comparedSuffixes[] = {"_areEqual", "_isLessThan"};
    std::vector<std::string> names;
    for (std::string type : types) {
        std::string list = "RynList_" + type;
        for (const char *suffix : contract) {
            names.push_back(type + suffix);
            names.push_back(list + suffix);
        }
        for (const char *verb : listVerbs)
            names.push_back(std::string("RynList") + verb + "_" + type);
        // For the two image enums, no Sort, RemoveDuplicates, _areEqual or _isLessThan names are
        // checked.
        bool ordered = type != "RynImageColorDepth" && type != "RynImageWrapMode";
        if (!ordered) continue;
        for (const char *verb : comparedVerbs)
            names.push_back(std::string("RynList") + verb + "_" + type);
        for (const char *suffix : comparedSuffixes)
            names.push_back(list + suffix);
    }
    // These are 30 type-specific functions beyond the contract, added by their exact names.
    for (const char *name : {"RynImageColorDepth_getAllowedValues",
                             "RynImageWrapMode_getAllowedValues",
                             "RynBoolean_getAllowedValues",
                             "RynImageColorDepth_getGlInternalFormat",
                             "RynInteger_hexToDec",
                             "RynInteger_makeFromHexByte",
                             "RynInteger_min",
                             "RynInteger_max",
                             "RynInteger_wrap",
                             "RynInteger_clamp",
                             "RynInteger_random",
                             "RynInteger_setRandomState",
                             "RynInteger_randomWithState",
                             "RynReal_min",
                             "RynReal_max",
                             "RynReal_average",
                             "RynReal_wrap",
                             "RynReal_random",
                             "RynReal_randomWithState",
                             "RynInteger_areEqual",
                             "RynInteger_isLessThan",
                             "RynReal_areEqual",
                             "RynReal_isLessThan",
                             "RynPoint2d_scale",
                             "RynPoint2d_make",
                             "RynPoint3d_make",
                             "RynPoint4d_make",
                             "RynPoint2d_random",
                             "RynPoint3d_randomWithState",
                             "RynPoint4d_areEqual"})
        names.push_back(name);
    // The mesh type: its contract, and the functions that node classes drawing geometry call.
    for (const char *suffix : contract)
        names.push_back(std::string("RynMesh") + suffix);
    // These are 29 mesh and submesh functions, beyond the eight mesh contract names just added.
    for (const char *name : {"RynMesh_getInterprocessJson",
                             "RynMesh_getInterprocessString",
                             "RynMesh_make",
                             "RynMesh_makeFromSingleSubmesh",
                             "RynMesh_makeSingletonFromSingleSubmesh",
                             "RynMesh_make_RynPoint2d",
                             "RynMesh_make_RynPoint3d",
                             "RynMesh_makeQuad",
                             "RynMesh_makeQuadWithoutNormals",
                             "RynMesh_makeEquilateralTriangle",
                             "RynMesh_makeCube",
                             "RynMesh_upload",
                             "RynMesh_copy",
                             "RynMesh_copyShallow",
                             "RynMesh_free",
                             "RynMesh_isPopulated",
                             "RynMesh_bounds",
                             "RynMesh_elementAssemblyMethodFromCString",
                             "RynMesh_cStringForElementAssemblyMethod",
                             "RynSubmesh_make",
                             "RynSubmesh_makeFromBuffers",
                             "RynSubmesh_makeGl",
                             "RynSubmesh_getGlMode",
                             "RynSubmesh_getSplitPrimitiveCount",
                             "RynSubmesh_getSplitVertexCount",
                             "RynSubmesh_getCompleteElementCount",
                             "RynSubmesh_getStride",
                             "RynSubmesh_download",
                             "RynSubmesh_getSummary"})
        names.push_back(name);
    // EXPECT, unlike ASSERT, keeps going after a miss, and the streamed name makes each missing
    // symbol its own failure.
    for (const std::string &name : names)
        EXPECT_NE(lookUp(name), nullptr) << name;
}

}  // namespace
