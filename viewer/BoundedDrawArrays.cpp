#include "viewer/BoundedDrawArrays.h"

#include <osg/GLExtensions>
#include <osg/State>

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>

namespace Vwr {

namespace {

// How long a part waits for the one before the previous part: beyond it, drawing goes on
// without the bound rather than holding up the frame.
constexpr GLuint64 WaitLimitNs = 1000000000u;

// Whether the context draws in software (Mesa's llvmpipe, softpipe, swrast): only there does
// a queued draw keep its binned copy in the process's memory. A graphics card works through
// the parts as they come, and waiting on it between parts would only stall the frame.
bool drawsInSoftware(const osg::State &state)
{
    static std::mutex mutex;
    static std::map<unsigned int, bool> known;
    const unsigned int context = state.getContextID();
    std::lock_guard<std::mutex> lock(mutex);
    const auto found = known.find(context);
    if (found != known.end())
        return found->second;
    const auto *renderer = reinterpret_cast<const char *>(glGetString(GL_RENDERER));
    const bool software =
        renderer
        && (std::strstr(renderer, "llvmpipe") || std::strstr(renderer, "softpipe")
            || std::strstr(renderer, "Software Rasterizer") || std::strstr(renderer, "swrast"));
    known[context] = software;
    return software;
}

} // namespace

BoundedDrawArrays::BoundedDrawArrays(GLenum mode, GLint first, GLsizei count)
    : osg::DrawArrays(mode, first, count)
{}

void BoundedDrawArrays::draw(osg::State &state, bool useVertexBufferObjects) const
{
    const osg::GLExtensions *gl = state.get<osg::GLExtensions>();
    if (partSize <= 0 || _count <= partSize || _numInstances >= 1 || !gl || !gl->glFenceSync
        || !gl->glClientWaitSync || !gl->glDeleteSync || !drawsInSoftware(state)) {
        osg::DrawArrays::draw(state, useVertexBufferObjects);
        return;
    }
    GLsync before = nullptr;
    for (GLsizei done = 0; done < _count; done += partSize) {
        glDrawArrays(_mode, _first + done, std::min(partSize, _count - done));
        if (_count - done <= partSize)
            break;
        // The fence also hands the part to the renderer at once.
        GLsync now = gl->glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
        if (before) {
            gl->glClientWaitSync(before, GL_SYNC_FLUSH_COMMANDS_BIT, WaitLimitNs);
            gl->glDeleteSync(before);
        }
        before = now;
    }
    if (before)
        gl->glDeleteSync(before);
}

} // namespace Vwr
