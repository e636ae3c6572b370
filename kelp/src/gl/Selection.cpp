#include "kelp/Selection.h"

#include <GL/glew.h>
#include <GL/glx.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <vector>

namespace kelp {

namespace {

// Each fragment marks the least and the greatest depth of the stretch of
// drawing it belongs to: a window depth in [0, 1] orders as its bits do.
const char* const fragmentText =
    "#version 430 compatibility\n"
    "layout(std430, binding = 7) buffer SelectionDepths { uint depths[]; };\n"
    "uniform uint stretch;\n"
    "void main() {\n"
    "    uint z = floatBitsToUint(clamp(gl_FragCoord.z, 0.0, 1.0));\n"
    "    atomicMin(depths[2u * stretch], z);\n"
    "    atomicMax(depths[2u * stretch + 1u], z);\n"
    "    gl_FragColor = vec4(1.0);\n"
    "}\n";
constexpr GLuint STORAGE_BINDING = 7;
// Stretches marked before the depths are read back and the marks start
// over.
constexpr std::size_t STRETCHES = 4096;
// A pixel of the region picked is drawn as this many pixels across: a
// small part of the drawing still meets a pixel's middle.
constexpr int SUBPIXELS = 4;
// GL's own limit, which the pickables' bookkeeping of the stack expects.
constexpr std::size_t MOST_NAMES = 64;
constexpr GLuint UNMARKED = 0xFFFFFFFFu;

struct State {
    bool selecting = false;
    // Drawn in the render mode (false: GL's own selection).
    bool drawn = false;
    GLuint* out = nullptr;
    std::size_t words = 0;
    std::size_t used = 0;
    GLint hits = 0;
    bool overflow = false;
    std::vector<GLuint> names;
    // The names of each stretch since the marks last started over.
    std::vector<std::vector<GLuint>> stretches;
    GLuint framebuffer = 0, renderbuffer = 0, storage = 0;
    GLint location = -1;
    GLint previousProgram = 0, previousFramebuffer = 0;
    GLint viewport[4] = {0, 0, 1, 1};
};

State state;

// The marking program of each context (contexts that share their lists
// share it too; a context gone leaves an entry another may reuse, which
// is checked).
std::map<GLXContext, GLuint>& programs() {
    static std::map<GLXContext, GLuint> made;
    return made;
}

bool entryPoints() {
    if (!glCreateShader && glGetString(GL_VERSION))
        glewInit();
    return GLEW_VERSION_4_3 && glCreateShader && glBindBufferBase && glMemoryBarrier &&
           glGetBufferSubData && glGenFramebuffers && glUniform1ui;
}

GLuint compiled() {
    GLXContext context = glXGetCurrentContext();
    if (!context)
        return 0;
    auto known = programs().find(context);
    if (known != programs().end() && glIsProgram(known->second))
        return known->second;
    GLuint program = 0;
    const GLuint shader = glCreateShader(GL_FRAGMENT_SHADER);
    if (shader) {
        glShaderSource(shader, 1, &fragmentText, nullptr);
        glCompileShader(shader);
        GLint ok = GL_FALSE;
        glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
        if (ok) {
            program = glCreateProgram();
            glAttachShader(program, shader);
            glLinkProgram(program);
            glGetProgramiv(program, GL_LINK_STATUS, &ok);
            glDetachShader(program, shader);
            if (!ok) {
                glDeleteProgram(program);
                program = 0;
            }
        }
        glDeleteShader(shader);
    }
    // A GL that cannot make it answers the same each time: 0 is kept.
    programs()[context] = program;
    return program;
}

void startMarks(std::size_t count) {
    const std::vector<GLuint> unmarked = [] {
        std::vector<GLuint> pairs(2 * STRETCHES);
        for (std::size_t i = 0; i < STRETCHES; ++i)
            pairs[2 * i] = UNMARKED;
        return pairs;
    }();
    glBufferSubData(GL_SHADER_STORAGE_BUFFER, 0,
                    static_cast<GLsizeiptr>(2 * count * sizeof(GLuint)), unmarked.data());
}

// Writes one hit record as GL does; false when it does not fit.
bool writeRecord(const std::vector<GLuint>& names, GLuint least, GLuint greatest) {
    const std::size_t size = 3 + names.size();
    if (state.overflow || state.words - state.used < size) {
        state.overflow = true;
        return false;
    }
    GLuint* at = state.out + state.used;
    at[0] = static_cast<GLuint>(names.size());
    at[1] = least;
    at[2] = greatest;
    std::copy(names.begin(), names.end(), at + 3);
    state.used += size;
    ++state.hits;
    return true;
}

// GL's window depth in [0, 1] as the hit records give it.
GLuint scaledDepth(GLuint bits) {
    float z = 0.0f;
    std::memcpy(&z, &bits, sizeof z);
    return static_cast<GLuint>(static_cast<double>(std::clamp(z, 0.0f, 1.0f)) * 4294967295.0);
}

// The records of the stretches marked so far, and the marks start over.
void readMarks() {
    const std::size_t count = state.stretches.size();
    if (count == 0)
        return;
    glMemoryBarrier(GL_BUFFER_UPDATE_BARRIER_BIT);
    std::vector<GLuint> depths(2 * count);
    glGetBufferSubData(GL_SHADER_STORAGE_BUFFER, 0,
                       static_cast<GLsizeiptr>(depths.size() * sizeof(GLuint)), depths.data());
    for (std::size_t i = 0; i < count; ++i)
        if (depths[2 * i] != UNMARKED)
            writeRecord(state.stretches[i], scaledDepth(depths[2 * i]),
                        scaledDepth(depths[2 * i + 1]));
    startMarks(count);
    state.stretches.clear();
}

// The names changed: a stretch of their own begins.
void nextStretch() {
    if (state.stretches.size() >= STRETCHES)
        readMarks();
    state.stretches.push_back(state.names);
    glUniform1ui(state.location, static_cast<GLuint>(state.stretches.size() - 1));
    // A drawing may have moved the viewport (a window made current again
    // sets its own): the target's is put back.
    glViewport(state.viewport[0], state.viewport[1], state.viewport[2], state.viewport[3]);
}

bool beginDrawn(int width, int height) {
    if (!glXGetCurrentContext() || !entryPoints())
        return false;
    const GLuint program = compiled();
    if (!program)
        return false;
    const int w = std::max(1, width) * SUBPIXELS, h = std::max(1, height) * SUBPIXELS;
    // Errors left by the drawing before are not this one's.
    for (int i = 0; i < 16 && glGetError() != GL_NO_ERROR; ++i) {
    }
    glGetIntegerv(GL_CURRENT_PROGRAM, &state.previousProgram);
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &state.previousFramebuffer);
    glGenFramebuffers(1, &state.framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, state.framebuffer);
    glGenRenderbuffers(1, &state.renderbuffer);
    glBindRenderbuffer(GL_RENDERBUFFER, state.renderbuffer);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, w, h);
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER,
                              state.renderbuffer);
    glGenBuffers(1, &state.storage);
    glBindBuffer(GL_SHADER_STORAGE_BUFFER, state.storage);
    glBufferData(GL_SHADER_STORAGE_BUFFER, static_cast<GLsizeiptr>(2 * STRETCHES * sizeof(GLuint)),
                 nullptr, GL_DYNAMIC_READ);
    startMarks(STRETCHES);
    glBindBufferBase(GL_SHADER_STORAGE_BUFFER, STORAGE_BINDING, state.storage);
    const bool ready = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE &&
                       glGetError() == GL_NO_ERROR;
    if (!ready) {
        glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(state.previousFramebuffer));
        glDeleteFramebuffers(1, &state.framebuffer);
        glDeleteRenderbuffers(1, &state.renderbuffer);
        glBindBufferBase(GL_SHADER_STORAGE_BUFFER, STORAGE_BINDING, 0);
        glDeleteBuffers(1, &state.storage);
        state.framebuffer = state.renderbuffer = state.storage = 0;
        return false;
    }
    // Every fragment marks: no test of the window's own drawing may keep
    // it out (the target has no depth or stencil buffer to test).
    glPushAttrib(GL_VIEWPORT_BIT | GL_SCISSOR_BIT | GL_ENABLE_BIT | GL_COLOR_BUFFER_BIT);
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_BLEND);
    glDisable(GL_ALPHA_TEST);
    state.viewport[0] = 0;
    state.viewport[1] = 0;
    state.viewport[2] = w;
    state.viewport[3] = h;
    glUseProgram(program);
    state.location = glGetUniformLocation(program, "stretch");
    return true;
}

void endDrawn() {
    readMarks();
    glUseProgram(static_cast<GLuint>(state.previousProgram));
    glPopAttrib();
    glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(state.previousFramebuffer));
    glDeleteFramebuffers(1, &state.framebuffer);
    glDeleteRenderbuffers(1, &state.renderbuffer);
    glBindBufferBase(GL_SHADER_STORAGE_BUFFER, STORAGE_BINDING, 0);
    glBindBuffer(GL_SHADER_STORAGE_BUFFER, 0);
    glDeleteBuffers(1, &state.storage);
    state.framebuffer = state.renderbuffer = state.storage = 0;
}

}  // namespace

void Selection::begin(unsigned int* buffer, int words, int width, int height) {
    if (state.selecting)
        end();
    state = State();
    state.selecting = true;
    state.out = buffer;
    state.words = buffer && words > 0 ? static_cast<std::size_t>(words) : 0;
    state.drawn = beginDrawn(width, height);
    if (state.drawn) {
        nextStretch();
        return;
    }
    glSelectBuffer(static_cast<GLsizei>(state.words), buffer);
    glRenderMode(GL_SELECT);
    glInitNames();
}

int Selection::end() {
    if (!state.selecting)
        return 0;
    GLint hits = 0;
    if (state.drawn) {
        glFlush();
        endDrawn();
        hits = state.overflow ? -1 : state.hits;
    } else {
        hits = glRenderMode(GL_RENDER);
    }
    state = State();
    return hits;
}

bool Selection::selecting() {
    if (state.selecting)
        return true;
    GLint mode = GL_RENDER;
    glGetIntegerv(GL_RENDER_MODE, &mode);
    return mode == GL_SELECT;
}

bool Selection::drawing() { return state.selecting && state.drawn; }

void Selection::initNames() {
    if (!drawing()) {
        glInitNames();
        return;
    }
    state.names.clear();
    nextStretch();
}

void Selection::loadName(unsigned int name) {
    if (!drawing()) {
        glLoadName(name);
        return;
    }
    // As GL: no name to replace, no change.
    if (state.names.empty())
        return;
    state.names.back() = name;
    nextStretch();
}

void Selection::pushName(unsigned int name) {
    if (!drawing()) {
        glPushName(name);
        return;
    }
    if (state.names.size() >= MOST_NAMES)
        return;
    state.names.push_back(name);
    nextStretch();
}

void Selection::popName() {
    if (!drawing()) {
        glPopName();
        return;
    }
    if (state.names.empty())
        return;
    state.names.pop_back();
    nextStretch();
}

int Selection::nameStackDepth() {
    if (drawing())
        return static_cast<int>(state.names.size());
    GLint depth = 0;
    glGetIntegerv(GL_NAME_STACK_DEPTH, &depth);
    return depth;
}

}  // namespace kelp
