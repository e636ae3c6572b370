/*
 * Renders off screen into a frame buffer object whose colour and depth storage are render buffers.
 * bind() makes the frame buffer on first use and has to come before createBuffer(),
 * createDepthBuffer() and isGood(), which return false while it is not bound. unBind() puts back
 * the binding that was there before. The GL names belong to the context recorded in owner, and
 * release() deletes them only there.
 */
#include "kelp/FramebufferObject.h"

#include <GL/glew.h>
#include <GL/glx.h>

namespace kelp {

namespace {

// glGetString returns null without a current context, so this doubles as the test for one.
bool contextCurrent() { return glGetString(GL_VERSION) != nullptr; }

// GLEW's entry points, loaded here when the program has not loaded them
// yet (it does once its first context exists).
bool entryPointsLoaded() {
    if (!glGenFramebuffers && contextCurrent())
        glewInit();
    return glGenFramebuffers && glBindFramebuffer && glFramebufferRenderbuffer &&
           glCheckFramebufferStatus && glGenRenderbuffers && glRenderbufferStorage;
}

void clearErrors() {
    // Bounded, because glGetError may go on reporting an error when the context is unusable and
    // the loop would not end.
    for (int i = 0; i < 16 && glGetError() != GL_NO_ERROR; ++i) {
    }
}

// A render buffer of that storage and size at the attachment of the bound
// frame buffer; 0, with nothing attached there, when GL refuses it.
GLuint attachRenderbuffer(GLenum attachment, GLenum storage, int width, int height) {
    // Errors left by earlier drawing would otherwise be taken for a refusal of this buffer.
    clearErrors();
    GLuint buffer = 0;
    glGenRenderbuffers(1, &buffer);
    glBindRenderbuffer(GL_RENDERBUFFER, buffer);
    glRenderbufferStorage(GL_RENDERBUFFER, storage, width, height);
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, attachment, GL_RENDERBUFFER, buffer);
    if (glGetError() == GL_NO_ERROR)
        return buffer;
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, attachment, GL_RENDERBUFFER, 0);
    glDeleteRenderbuffers(1, &buffer);
    return 0;
}

}  // namespace

FramebufferObject::~FramebufferObject() { release(); }

bool FramebufferObject::isSupported() {
    return contextCurrent() && entryPointsLoaded() &&
           (GLEW_VERSION_3_0 || GLEW_ARB_framebuffer_object);
}

// The largest side usable in both directions: a render buffer limit of 16384 with viewport limits
// of 16384 and 8192 gives 8192. It is 0 without support, which makes the create methods refuse
// every size.
int FramebufferObject::maxSize() {
    if (!isSupported())
        return 0;
    GLint renderbuffer = 0;
    GLint viewport[2] = {0, 0};
    glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &renderbuffer);
    glGetIntegerv(GL_MAX_VIEWPORT_DIMS, viewport);
    int size = renderbuffer;
    for (GLint side : viewport)
        if (side < size)
            size = side;
    return size > 0 ? size : 0;
}

void FramebufferObject::bind() {
    if (!isSupported())
        return;
    if (!frameBuffer) {
        glGenFramebuffers(1, &frameBuffer);
        owner = glXGetCurrentContext();
    }
    // Saved only on the first of several bind() calls; a second would record this object's own
    // frame buffer, and unBind() would then leave it bound.
    if (!bound)
        glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previousBinding);
    glBindFramebuffer(GL_FRAMEBUFFER, frameBuffer);
    bound = true;
}

void FramebufferObject::unBind() {
    if (!bound)
        return;
    glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(previousBinding));
    bound = false;
}

bool FramebufferObject::createBuffer(unsigned int format, int width, int height,
                                     const std::string& name) {
    if (!bound || width <= 0 || height <= 0 || width > maxSize() || height > maxSize())
        return false;
    GLuint attachment = 0;
    auto known = colourBuffers.find(name);
    // A known name gets new storage at the attachment point it had, so a value from attachmentOf()
    // still holds after a resize that succeeds.
    if (known != colourBuffers.end()) {
        attachment = known->second.second;
        glDeleteRenderbuffers(1, &known->second.first);
        colourBuffers.erase(known);
    } else {
        GLint most = 1;
        glGetIntegerv(GL_MAX_COLOR_ATTACHMENTS, &most);
        if (static_cast<GLint>(colourBuffers.size()) >= most)
            return false;
        attachment = GL_COLOR_ATTACHMENT0 + static_cast<GLuint>(colourBuffers.size());
    }
    // Plain GL_RGBA leaves the depth of a channel to the driver.
    const GLuint buffer =
        attachRenderbuffer(attachment, format == GL_RGBA ? GL_RGBA8 : format, width, height);
    if (!buffer)
        return false;
    colourBuffers[name] = {buffer, attachment};
    return true;
}

bool FramebufferObject::createDepthBuffer(unsigned int format, int width, int height) {
    if (!bound || width <= 0 || height <= 0 || width > maxSize() || height > maxSize())
        return false;
    // The old buffer goes before the new one is tried, so a refusal leaves no depth buffer at all
    // and depthBuffer at 0.
    if (depthBuffer)
        glDeleteRenderbuffers(1, &depthBuffer);
    depthBuffer = attachRenderbuffer(GL_DEPTH_ATTACHMENT, format, width, height);
    return depthBuffer != 0;
}

bool FramebufferObject::isGood() const {
    // The status asked for is that of whichever frame buffer is bound, so without the bound test
    // the answer could be about another one.
    return bound && glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
}

// 0 means an unknown name; it cannot be mistaken for a colour attachment, as those start at
// GL_COLOR_ATTACHMENT0.
unsigned int FramebufferObject::attachmentOf(const std::string& name) const {
    auto known = colourBuffers.find(name);
    return known == colourBuffers.end() ? 0 : known->second.second;
}

void FramebufferObject::release() {
    // Only in the context the names belong to: in another they would name
    // that context's buffers; and a context that has gone took them along.
    if (frameBuffer && glXGetCurrentContext() == owner && contextCurrent() &&
        entryPointsLoaded()) {
        // Comes before the deletion: deleting a bound frame buffer resets the binding to 0 and not
        // to the previous one.
        unBind();
        for (auto& entry : colourBuffers)
            glDeleteRenderbuffers(1, &entry.second.first);
        if (depthBuffer)
            glDeleteRenderbuffers(1, &depthBuffer);
        if (frameBuffer)
            glDeleteFramebuffers(1, &frameBuffer);
    }
    // Forgotten even when nothing could be deleted, so that a later bind() makes a fresh frame
    // buffer in its own context.
    colourBuffers.clear();
    depthBuffer = 0;
    frameBuffer = 0;
    owner = nullptr;
    bound = false;
}

}  // namespace kelp
