#pragma once

#include <osg/PrimitiveSet>

#include <algorithm>
#include <cstddef>

namespace Vwr {

// A range of vertices drawn in parts of at most a set size, each part waiting until the one
// before the previous part has been drawn. A software renderer bins a whole draw before its
// threads catch up and keeps what it binned: a million node squares in one draw held about
// 280 MB in Mesa's llvmpipe. In parts, at most two of them are queued at a time. Without a
// part size, where the context has no fences, or where it does not draw in software (a
// graphics card keeps no such copy), it draws as osg::DrawArrays does.
class BoundedDrawArrays : public osg::DrawArrays
{
public:
    explicit BoundedDrawArrays(GLenum mode, GLint first = 0, GLsizei count = 0);

    // Vertices per part (0: all at once).
    void setPartSize(GLsizei vertices) { partSize = vertices; }
    // Parts of that many shapes of so many vertices each, as far as a draw call counts.
    void setPartShapes(std::size_t shapes, unsigned int verticesPerShape)
    {
        const std::size_t most = std::size_t(1u << 30) / verticesPerShape;
        partSize = GLsizei(std::min(shapes, most) * verticesPerShape);
    }
    GLsizei getPartSize() const { return partSize; }

    void draw(osg::State &state, bool useVertexBufferObjects) const override;

protected:
    ~BoundedDrawArrays() override = default;

private:
    GLsizei partSize = 0;
};

} // namespace Vwr
