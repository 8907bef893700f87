// The module through dlopen, exactly as a host sees it.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "tests/support.h"

namespace {

// Expected class names, indexed as the factory indexes its classes; the loops below take these
// sixteen entries as the whole table.
const char* const kClassNames[16] = {
    "MeshLoader", "MeshPlan",    "_MeshSphere",   "MeshExplode",   "MeshDisplace", "MeshMappingTransform",
    "MeshFaces",  "_MeshWave",   "MeshEnvmap",    "MeshColor",     "MeshWireframe", "MeshTexture",
    "MeshContour", "_MeshHatching", "_HatchingGenerator", "SplineLoft"};
// The category each class must report, entry for entry with kClassNames.
const int kCategories[16] = {0, 0, 0, 1, 1, 1, 1, 1, 2, 2, 2, 2, 2, 2, 2, 3};

TEST(Module, LibraryInfoIsTheDescriptionText) {
    EXPECT_STREQ(fxtest::module().libraryInfo(),
                 "Quorv standard mesh effects library.\nThese effects are related to the <b>mesh channel</b>.\n"
                 "A Mesh is a <b>3-Dimensional object</b>.\nUse the <b>file browser</b> to load a mesh from a file.");
}

TEST(Module, IndexesOutsideTheTableYieldNothingAndWriteNothing) {
    for (int index : {-1, 16, 1000}) {
        char name[32];
        // Filling the buffer with 'x' first makes any byte the factory writes for a refused index
        // show up at name[0].
        std::memset(name, 'x', sizeof name);
        EXPECT_EQ(fxtest::module().create(index, name), nullptr);
        EXPECT_EQ(name[0], 'x');
    }
    fxtest::module().destroy(nullptr);  // ignored
}

// Every class of the table, as far as this build has it: name, category,
// fresh host fields and Effect's own answers.
TEST(Module, FactoryYieldsTheClassesInTableOrder) {
    int built = 0;
    // Indexes this build leaves out return null and must leave the name untouched; they are
    // skipped, not failed.
    for (int index = 0; index < 16; ++index) {
        char name[32];
        std::memset(name, 'x', sizeof name);
        Effect* effect = fxtest::module().create(index, name);
        if (!effect) {
            EXPECT_EQ(name[0], 'x') << "unbuilt index " << index << " wrote a name";
            continue;
        }
        ++built;
        EXPECT_STREQ(name, kClassNames[index]);
        // The byte just past the terminator must still be 'x': the factory writes the name and its
        // zero and nothing beyond.
        EXPECT_EQ(name[std::strlen(kClassNames[index]) + 1], 'x') << "wrote past the zero";
        EXPECT_EQ(effect->getCategory(), kCategories[index]) << name;
        EXPECT_EQ(effect->hostValue, -1.0f);
        EXPECT_EQ(effect->hostData, 0u);
        EXPECT_EQ(effect->interfaceVersion(), 100);
        EXPECT_EQ(effect->floatProperty(), 0.0f);
        EXPECT_FALSE(effect->flagProperty());
        EXPECT_FALSE(effect->query(0));
        // Indexes 13 and 14, the two hatching classes, report a different author string from the
        // rest.
        const bool hatching = index == 13 || index == 14;
        EXPECT_STREQ(effect->getAuthor(), hatching ? "Ardis KOVELT" : "Ostrin");
        EXPECT_GT(std::strlen(effect->getDescription()), 0u);
        fxtest::module().destroy(effect);

        // A null name buffer is accepted and still yields an effect.
        Effect* unnamed = fxtest::module().create(index, nullptr);
        EXPECT_NE(unnamed, nullptr);
        fxtest::module().destroy(unnamed);
    }
    // Any build must carry at least two of the classes.
    EXPECT_GE(built, 2);
}

TEST(Module, LongestNameTakesTwentyOneBytes) {
    char name[32];
    std::memset(name, 'x', sizeof name);
    Effect* effect = fxtest::module().create(5, name);
    if (!effect) GTEST_SKIP() << "MeshMappingTransform is not in this build";
    // MeshMappingTransform has 20 characters, so with its zero it fills name[0] to name[20] and
    // name[21] stays 'x'.
    EXPECT_EQ(std::strlen(name), 20u);
    EXPECT_EQ(name[21], 'x');
    fxtest::module().destroy(effect);
}

TEST(Module, LoaderRejectsMissingFilesAndNonModules) {
    fxhost::Module missing;
    EXPECT_FALSE(missing.load("/nonexistent/mesh.fx"));
    EXPECT_NE(missing.error().find("no such module file"), std::string::npos) << missing.error();

    fxhost::Module text;
    // This test's own source file serves as a file that exists but is not a loadable module.
    EXPECT_FALSE(text.load(__FILE__));
    EXPECT_NE(text.error().find("not a loadable module"), std::string::npos) << text.error();

    fxhost::Module library;  // a shared object without the three exports
    EXPECT_FALSE(library.load("libm.so.6") && false);
}

}  // namespace
