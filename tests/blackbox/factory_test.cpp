// The module through dlopen, exactly as a host sees it.
#include <EGL/egl.h>
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>

#include "tests/support.h"

namespace {

TEST(Module, LibraryInfoIsTheDescriptionText) {
    EXPECT_STREQ(fxtest::module().libraryInfo(),
                 "Quorv standard mesh effects library.\nThese effects are related to the <b>mesh channel</b>.\n"
                 "A Mesh is a <b>3-Dimensional object</b>.\nUse the <b>file browser</b> to load a mesh from a file.");
}

TEST(Module, IndexesOutsideTheTableYieldNothingAndWriteNothing) {
    for (int index : {-1, 16, 1000}) {
        char name[32];
        std::memset(name, 'x', sizeof name);
        EXPECT_EQ(fxtest::module().create(index, name), nullptr);
        EXPECT_EQ(name[0], 'x');
    }
    fxtest::module().destroy(nullptr);  // ignored
}

// All sixteen indexes build an object with fresh host fields and Effect's own
// answers; the name is copied with its zero and nothing past it, and a null
// name buffer is allowed. Names and categories: catalogue_test.cpp.
TEST(Module, FactoryBuildsSixteenClasses) {
    int built = 0;
    for (int index = 0; index < 16; ++index) {
        SCOPED_TRACE(index);
        char name[32];
        std::memset(name, 'x', sizeof name);
        Effect* effect = fxtest::module().create(index, name);
        if (!effect) {
            ADD_FAILURE() << "no object";
            continue;
        }
        ++built;
        const size_t length = strnlen(name, sizeof name);
        ASSERT_LT(length, sizeof name - 1) << "name not terminated";
        EXPECT_GT(length, 0u);
        EXPECT_EQ(name[length + 1], 'x') << "wrote past the zero";
        EXPECT_EQ(effect->hostValue, -1.0f);
        EXPECT_EQ(effect->hostData, 0u);
        EXPECT_EQ(effect->interfaceVersion(), 100);
        EXPECT_EQ(effect->floatProperty(), 0.0f);
        EXPECT_FALSE(effect->flagProperty());
        EXPECT_FALSE(effect->query(0));
        fxtest::module().destroy(effect);

        Effect* unnamed = fxtest::module().create(index, nullptr);
        EXPECT_NE(unnamed, nullptr);
        fxtest::module().destroy(unnamed);
    }
    EXPECT_EQ(built, 16);
}

TEST(Module, LongestNameTakesTwentyOneBytes) {
    char name[32];
    std::memset(name, 'x', sizeof name);
    Effect* effect = fxtest::module().create(5, name);
    ASSERT_NE(effect, nullptr);
    EXPECT_STREQ(name, "MeshMappingTransform");
    EXPECT_EQ(name[21], 'x');
    fxtest::module().destroy(effect);
}

TEST(Module, LoaderRejectsMissingFilesAndNonModules) {
    fxhost::Module missing;
    EXPECT_FALSE(missing.load("/nonexistent/mesh.fx"));
    EXPECT_NE(missing.error().find("no such module file"), std::string::npos) << missing.error();

    // A file that exists but is text.
    const std::string textFile = ::testing::TempDir() + "meshfx_not_a_module.txt";
    std::ofstream(textFile) << "not a shared object\n";
    fxhost::Module text;
    EXPECT_FALSE(text.load(textFile));
    EXPECT_NE(text.error().find("not a loadable module"), std::string::npos) << text.error();

    // A shared object without the three exports: libEGL (not libc, whose
    // dlopen a sanitizer runtime may take over inside this program).
    Dl_info egl{};
    ASSERT_NE(dladdr(reinterpret_cast<void*>(&eglGetCurrentContext), &egl), 0);
    fxhost::Module library;
    EXPECT_FALSE(library.load(egl.dli_fname));
    EXPECT_NE(library.error().find("does not export fx_libinfo, fx_create and fx_delete"), std::string::npos)
        << library.error();
    EXPECT_FALSE(library.loaded());
}

}  // namespace
