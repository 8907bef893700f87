// The contact sheet of a render: its size for short runs, and a cap on its
// sides whatever the frame count and shape.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "host/io/image_output.h"
#include "host/io/readers.h"
#include "tests/support.h"

namespace {

using fxtest::scratch;

TEST(ContactSheet, StaysUnderItsCapForAnyFrameCount) {
    // As before for short runs: 160-pixel thumbnails in rows of six.
    const fxhost::ContactSheet short1(320, 240, 48);
    EXPECT_EQ(short1.sheetWidth(), 960);
    EXPECT_EQ(short1.sheetHeight(), 960);
    const fxhost::ContactSheet single(64, 48, 1);
    EXPECT_EQ(single.sheetWidth(), 64);
    EXPECT_EQ(single.sheetHeight(), 48);

    // 100000 frames asked for 7.7 GB before; now the sheet stays within
    // kMaxSide both ways, for every shape of frame, with room for every frame.
    const struct {
        int width, height, count;
    } cases[] = {{320, 240, 100000}, {8192, 8192, 100000}, {8192, 1, 100000}, {1, 8192, 100000},
                 {1, 1, 100000},     {640, 360, 5000},     {64, 48, 205}};
    for (const auto& c : cases) {
        const fxhost::ContactSheet sheet(c.width, c.height, c.count);
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " x " + std::to_string(c.count));
        EXPECT_LE(sheet.sheetWidth(), fxhost::ContactSheet::kMaxSide);
        EXPECT_LE(sheet.sheetHeight(), fxhost::ContactSheet::kMaxSide);
        EXPECT_GT(sheet.sheetWidth(), 0);
        EXPECT_GT(sheet.sheetHeight(), 0);
    }

    // Filled and written, it reads back at its size.
    fxhost::ContactSheet sheet(64, 48, 100000);
    const std::vector<uint8_t> frame(64 * 48 * 4, 200);
    for (int i = 0; i < 300; ++i) sheet.add(frame.data());
    const std::string path = scratch("sheet.png");
    sheet.write(path);
    auto image = fxhost::readImage(path);
    EXPECT_EQ(int(image->width), sheet.sheetWidth());
    EXPECT_EQ(int(image->height), sheet.sheetHeight());
}

}  // namespace
