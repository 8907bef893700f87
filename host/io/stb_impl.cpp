// The one translation unit that compiles stb_image and stb_image_write.
// Dimensions beyond what the readers accept are refused inside stb as well.
#define STBI_MAX_DIMENSIONS 16384
// stb's assertions throw instead of aborting the host. The writer's one that
// can fail is a failed allocation (writePng keeps its sizes within what its
// int arithmetic holds), which continuing past would overrun the buffer: it
// throws std::bad_alloc, and writePng names the file. The reader's are
// invariants of its decoders; should a file ever break one, decodeImage turns
// it into that file's line.
#include <new>
#include <stdexcept>
#define STBIW_ASSERT(x) ((x) ? (void)0 : throw std::bad_alloc())
#define STBI_ASSERT(x) ((x) ? (void)0 : throw std::runtime_error("stb_image: " #x))
#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STBI_WRITE_NO_STDIO
#include <stb/stb_image.h>
#include <stb/stb_image_write.h>

// stb_easy_font is all static functions: its one caller goes through here.
#include <stb/stb_easy_font.h>

#include "host/io/easy_font.h"

namespace fxhost {
int easyFontQuads(float x, float y, const char* text, void* vertices, int bytes) {
    unsigned char white[4] = {255, 255, 255, 255};
    return stb_easy_font_print(x, y, const_cast<char*>(text), white, vertices, bytes);
}
}  // namespace fxhost
