#include "viewer/BoundedDrawArrays.h"

#include <osg/GLExtensions>
#include <osg/State>

#include <algorithm>

namespace Vwr {

namespace {

// How long a part waits for the one before the previous part: beyond it, drawing goes on
// without the bound rather than holding up the frame.
constexpr GLuint64 WaitLimitNs = 1000000000u;

} // namespace

BoundedDrawArrays::BoundedDrawArrays(GLenum mode, GLint first, GLsizei count)
    : osg::DrawArrays(mode, first, count)
{}

void BoundedDrawArrays::draw(osg::State &state, bool useVertexBufferObjects) const
{
    const osg::GLExtensions *gl = state.get<osg::GLExtensions>();
    if (partSize <= 0 || _count <= partSize || _numInstances >= 1 || !gl || !gl->glFenceSync
        || !gl->glClientWaitSync || !gl->glDeleteSync) {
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
