// stb_easy_font's one call, compiled with the rest of stb in stb_impl.cpp
// (the library's functions are all static).
#pragma once

namespace fxhost {

// The quads of text drawn at (x, y), 4 vertices of 16 bytes each, written to
// vertices (bytes long); returns how many there are.
int easyFontQuads(float x, float y, const char* text, void* vertices, int bytes);

}  // namespace fxhost
