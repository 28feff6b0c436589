// The composition finds the graphics library's image filters by name. This program is linked like the composition's
// executable (the whole graphics library, symbols exported) and looks them up with dlsym only.
#include <dlfcn.h>
#include <gtest/gtest.h>

namespace {

TEST(RynLibrarySymbols, TheImageFiltersAreExported) {
    void *self = dlopen(nullptr, RTLD_NOW);
    ASSERT_NE(self, nullptr) << dlerror();
    for (const char *name : {"RynImageBlur__moduleDetails", "RynImageBlur_make", "RynImageBlur_calculateWeights",
                             "RynImageBlur_blur", "RynImageBlur_blurDirectionally", "RynImageBlur_blurRadially",
                             "RynImage_blur", "RynImageMapColors__moduleDetails", "RynImage_mapColors"})
        EXPECT_NE(dlsym(self, name), nullptr) << name;
    dlclose(self);
}

}  // namespace
