#pragma once

#include <osg/Vec3f>

#include <atomic>

namespace Data {

// A vector shared between the layout thread and the GUI thread without a lock. Each
// component is its own relaxed atomic: a reader may see a mix of two writes, which for a
// position that moves a little per iteration is harmless, and no reader ever waits for
// the writer.
class AtomicVec3f
{
public:
    explicit AtomicVec3f(const osg::Vec3f &v = osg::Vec3f()) { store(v); }
    AtomicVec3f(const AtomicVec3f &) = delete;
    AtomicVec3f &operator=(const AtomicVec3f &) = delete;

    osg::Vec3f load() const
    {
        return osg::Vec3f(x.load(std::memory_order_relaxed), y.load(std::memory_order_relaxed),
                          z.load(std::memory_order_relaxed));
    }

    void store(const osg::Vec3f &v)
    {
        x.store(v.x(), std::memory_order_relaxed);
        y.store(v.y(), std::memory_order_relaxed);
        z.store(v.z(), std::memory_order_relaxed);
    }

private:
    std::atomic<float> x;
    std::atomic<float> y;
    std::atomic<float> z;
};

} // namespace Data
