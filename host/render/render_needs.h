// What a render takes of the address space, estimated before the GL context
// is made, and the one-line refusal when the cap (ulimit -v) leaves less: the
// graphics driver crashes or hangs when its own allocations fail, so a host
// short of address space says so before it starts.
#pragma once

#include <cstdint>
#include <string>

#include "host/scene/scene.h"

namespace fxhost {

// The GL context and the driver: its libraries, its JIT and its threads.
uint64_t driverBytes();
// One frame at width x height: the framebuffer (with samples per pixel, and
// the float sum of motion blur when blurred), its pixels read back and their
// PNG encoding.
uint64_t frameBytes(int width, int height, int samples = kHostSamples, bool blurred = false);
// The samples per pixel a render of the document draws: given (--samples)
// over the scene's over kHostSamples.
int documentSamples(const SceneDocument& document, int given = 0);
// Whether the document asks for motion blur.
bool documentBlurred(const SceneDocument& document);
// A finished sheet of width x height pixels: the sheet, its flipped copy and
// its PNG encoding.
uint64_t sheetBytes(int width, int height);
// The scene's files as a render holds them: its images decoded (and as GL
// textures), its meshes read and its sound decoded, from the images' headers
// and the meshes' and sound's file sizes. Files that cannot be read count nothing: loading the scene
// names them.
uint64_t sceneFileBytes(const SceneDocument& document);
// The size a scene document gives; 320x240 when it gives none (or a wrong one:
// loading the scene refuses that).
void documentSize(const SceneDocument& document, int& width, int& height);
// The mesh files a scene document names (each read under a time cap).
unsigned sceneMeshCount(const SceneDocument& document);
// A render of the scene at width x height (the scene's size when 0) with
// samples per pixel (0: the scene's): the driver, one frame and the scene's
// files.
uint64_t renderBytes(const SceneDocument& document, int width = 0, int height = 0, int samples = 0);

// Throws HostError "<what>: needs about N MB of address space; the limit
// (ulimit -v) leaves M MB of C MB" when the address space left is less than
// needed.
void checkAddressSpace(const std::string& what, uint64_t needed);

}  // namespace fxhost
