// Owns the offscreen GL targets a render draws into: a picture framebuffer with an 8-bit colour
// texture and depth-stencil buffer, an optional multisampled framebuffer that drawing goes to
// first, and an optional float framebuffer summing weighted pictures for motion blur. A frame runs
// bindDraw, drawing, then resolve, which blits the samples down into the picture; with blur,
// addToSum follows each subframe's resolve between clearSum and putSum, which draws the sum back
// into the picture. Construction puts back the caller's framebuffer binding, and a failure leaves
// its message in error_ and skips the targets after it.
#define GL_GLEXT_PROTOTYPES 1
#include "host/render/frame_targets.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include "host/render/viewport_quad.h"

namespace fxhost {

namespace {

// The storage is allocated with no data; the float format is given GL_FLOAT so the sum keeps its
// precision, and the caller's 2D texture binding is put back afterwards.
GLuint colourTexture(GLenum format, int width, int height) {
    GLuint name = 0;
    GLint previous = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous);
    glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_2D, name);
    // Read texel for texel: no mipmaps, nearest.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexImage2D(GL_TEXTURE_2D, 0, GLint(format), width, height, 0, GL_RGBA,
                 format == GL_RGBA32F ? GL_FLOAT : GL_UNSIGNED_BYTE, nullptr);
    glBindTexture(GL_TEXTURE_2D, GLuint(previous));
    return name;
}

// The new renderbuffer is left bound; the constructor unbinds it at the end.
GLuint renderbuffer(GLenum format, int samples, int width, int height) {
    GLuint name = 0;
    glGenRenderbuffers(1, &name);
    glBindRenderbuffer(GL_RENDERBUFFER, name);
    if (samples > 1)
        glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, format, width, height);
    else
        glRenderbufferStorage(GL_RENDERBUFFER, format, width, height);
    return name;
}

// A framebuffer of the attachments given (0: none); false when incomplete.
bool makeFramebuffer(GLuint& framebuffer, GLuint colourTexture, GLuint colourBuffer, GLuint depthBuffer) {
    // The new framebuffer is left bound; the constructor binds the caller's one again afterwards.
    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    if (colourTexture) glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, colourTexture, 0);
    if (colourBuffer) glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colourBuffer);
    if (depthBuffer)
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, depthBuffer);
    return glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
}

// One textured quad over the viewport of the bound framebuffer, in the fixed
// pipeline whatever the chain left set: every attribute, matrix, the program
// and the texture unit are saved and put back.
void drawTextureOver(GLuint texture, float weight, bool add) {
    // The current program and active texture unit are saved here and put back at the end, after
    // the quad's scope closes.
    GLint program = 0, unit = 0;
    glGetIntegerv(GL_CURRENT_PROGRAM, &program);
    glGetIntegerv(GL_ACTIVE_TEXTURE, &unit);
    glUseProgram(0);
    glActiveTexture(GL_TEXTURE0);
    {
        const ViewportQuad quad;
        // The texture matrix too, which the quad leaves as it is.
        glMatrixMode(GL_TEXTURE);
        glPushMatrix();
        glLoadIdentity();
        for (GLenum cap :
             {GL_DEPTH_TEST, GL_LIGHTING, GL_CULL_FACE, GL_ALPHA_TEST, GL_STENCIL_TEST, GL_SCISSOR_TEST, GL_FOG,
              GL_COLOR_LOGIC_OP, GL_TEXTURE_GEN_S, GL_TEXTURE_GEN_T, GL_TEXTURE_GEN_R, GL_TEXTURE_GEN_Q, GL_TEXTURE_1D,
              GL_TEXTURE_3D, GL_TEXTURE_CUBE_MAP, GL_COLOR_MATERIAL, GL_DITHER})
            glDisable(cap);
        glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        // Depth writes are off so the quad leaves the target's depth untouched.
        glDepthMask(GL_FALSE);
        // With ONE, ONE blending each call adds weight times the texel: three subframes at weight
        // 1/3 sum to their mean.
        if (add) {
            glEnable(GL_BLEND);
            glBlendEquation(GL_FUNC_ADD);
            glBlendFunc(GL_ONE, GL_ONE);
        } else {
            glDisable(GL_BLEND);
        }
        glEnable(GL_TEXTURE_2D);
        glBindTexture(GL_TEXTURE_2D, texture);
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
        // GL_MODULATE multiplies the texel by this colour, so weight scales all four channels,
        // alpha included.
        glColor4f(weight, weight, weight, weight);
        quad.draw(0, 0, 1, 1);
        glMatrixMode(GL_TEXTURE);
        glPopMatrix();
    }
    glActiveTexture(GLenum(unit));
    glUseProgram(GLuint(program));
}

}  // namespace

int maxSamples() {
    GLint most = 0;
    glGetIntegerv(GL_MAX_SAMPLES, &most);
    // Never below 1, so a context without multisampling still reports one sample.
    return most > 1 ? int(most) : 1;
}

FrameTargets::FrameTargets(int width, int height, int samples, bool accumulate)
    : width_(width), height_(height), samples_(samples > 1 ? samples : 1) {
    GLint previous = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previous);
    pictureColour_ = colourTexture(GL_RGBA8, width, height);
    pictureDepth_ = renderbuffer(GL_DEPTH24_STENCIL8, 1, width, height);
    if (!makeFramebuffer(picture_, pictureColour_, 0, pictureDepth_)) error_ = "cannot make a framebuffer";
    // Each later target is made only while no earlier one failed, so error_ holds the first
    // failure.
    if (error_.empty() && samples_ > 1) {
        multiColour_ = renderbuffer(GL_RGBA8, samples_, width, height);
        multiDepth_ = renderbuffer(GL_DEPTH24_STENCIL8, samples_, width, height);
        if (!makeFramebuffer(multi_, 0, multiColour_, multiDepth_))
            error_ = "cannot make a framebuffer of " + std::to_string(samples_) + " samples";
    }
    if (error_.empty() && accumulate) {
        sumColour_ = colourTexture(GL_RGBA32F, width, height);
        if (!makeFramebuffer(sum_, sumColour_, 0, 0)) error_ = "cannot make a float framebuffer for motion blur";
    }
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
    glBindFramebuffer(GL_FRAMEBUFFER, GLuint(previous));
}

FrameTargets::~FrameTargets() {
    // GL ignores the name 0 in deletes, so targets that were never made cost nothing here.
    const GLuint framebuffers[] = {picture_, multi_, sum_};
    glDeleteFramebuffers(3, framebuffers);
    const GLuint renderbuffers[] = {pictureDepth_, multiColour_, multiDepth_};
    glDeleteRenderbuffers(3, renderbuffers);
    const GLuint textures[] = {pictureColour_, sumColour_};
    glDeleteTextures(2, textures);
}

void FrameTargets::bindDraw() {
    // Drawing goes to the multisample target when there is one, otherwise straight into the
    // picture.
    glBindFramebuffer(GL_FRAMEBUFFER, multi_ ? multi_ : picture_);
    glViewport(0, 0, width_, height_);
}

void FrameTargets::bindPicture() {
    glBindFramebuffer(GL_FRAMEBUFFER, picture_);
    glViewport(0, 0, width_, height_);
}

void FrameTargets::resolve() {
    if (multi_) {
        // The blit is clipped by the scissor box when its test is on.
        const GLboolean scissor = glIsEnabled(GL_SCISSOR_TEST);
        glDisable(GL_SCISSOR_TEST);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, multi_);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, picture_);
        // Source and destination are the same size and filtered with GL_NEAREST, as a multisample
        // resolve requires.
        glBlitFramebuffer(0, 0, width_, height_, 0, 0, width_, height_, GL_COLOR_BUFFER_BIT, GL_NEAREST);
        if (scissor) glEnable(GL_SCISSOR_TEST);
    }
    // The picture is left bound, ready to be read or added to the sum.
    bindPicture();
}

void FrameTargets::clearSum() {
    // Without a sum target the blur calls do nothing, so a render without blur may still make
    // them.
    if (!sum_) return;
    glBindFramebuffer(GL_FRAMEBUFFER, sum_);
    glPushAttrib(GL_COLOR_BUFFER_BIT | GL_SCISSOR_BIT);  // the clear colour, the mask, the scissor test
    glDisable(GL_SCISSOR_TEST);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    glPopAttrib();
}

void FrameTargets::addToSum(float weight) {
    if (!sum_) return;
    glBindFramebuffer(GL_FRAMEBUFFER, sum_);
    glViewport(0, 0, width_, height_);
    // Adds the resolved picture, so resolve must come before each call.
    drawTextureOver(pictureColour_, weight, true);
}

void FrameTargets::putSum() {
    if (!sum_) return;
    bindPicture();
    // Blending is off, so the sum replaces the picture at weight 1 instead of adding to it.
    drawTextureOver(sumColour_, 1.0f, false);
}

}  // namespace fxhost
