// An off-screen OpenGL frame buffer (a frame buffer object through GLEW)
// with named colour buffers and a depth buffer, for drawing a picture of
// any size up to maxSize() whatever the window's size. Every operation
// but construction needs the GL context it is used in to be current; the
// destructor frees the GL objects when the context they were made in is
// current, and otherwise only forgets them.
#pragma once

#include <map>
#include <string>

namespace kelp {

class FramebufferObject {
public:
    FramebufferObject() = default;
    ~FramebufferObject();
    FramebufferObject(const FramebufferObject&) = delete;
    FramebufferObject& operator=(const FramebufferObject&) = delete;

    // Whether the current context offers frame buffer objects.
    static bool isSupported();
    // The largest side a buffer may have: the smaller of the largest
    // render buffer and the largest viewport; 0 without support.
    static int maxSize();

    // Directs drawing and pixel reads to this buffer (made at the first
    // bind), and back to the window's own buffers.
    void bind();
    void unBind();

    // A colour buffer of that internal format (GL_RGBA: 8 bits a
    // channel) and size, attached at the next free colour attachment under
    // its name (a name given again replaces its buffer); false when GL
    // refuses it or the size is beyond maxSize(). The buffer must be bound.
    bool createBuffer(unsigned int format, int width, int height, const std::string& name);
    // The depth buffer (e.g. GL_DEPTH_COMPONENT24) of that size; the same
    // conditions.
    bool createDepthBuffer(unsigned int format, int width, int height);
    // Whether the bound buffer is complete: something to draw into, every
    // attachment of one size.
    bool isGood() const;

    // The colour attachment (GL_COLOR_ATTACHMENT0 + n) of a named buffer,
    // 0 for an unknown name.
    unsigned int attachmentOf(const std::string& name) const;

private:
    void release();

    unsigned int frameBuffer = 0;
    unsigned int depthBuffer = 0;
    // Name -> (render buffer, attachment).
    std::map<std::string, std::pair<unsigned int, unsigned int>> colourBuffers;
    int previousBinding = 0;
    bool bound = false;
    void* owner = nullptr;  // the GLX context the buffer was made in
};

}  // namespace kelp
