#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace Layout {

class WorkerPool;

// The Barnes-Hut approximation of the all-pairs repulsion K^2 / d: an octree over the nodes,
// rebuilt every iteration, in which a cell that is small as seen from a group of nodes pushes
// them as one body of its whole weight at its centre of mass. Near cells are opened down to
// single nodes, which push exactly. The cut-off applies per node pair as in the exact sum and
// per centre of mass for a far cell.
//
// Both the build and the sum are shared out over a worker pool in units that do not depend
// on the number of threads, and every node's sum runs in an order fixed by the tree alone:
// the result is the same for every thread count. The buffers are kept from one iteration to
// the next and only grow, so a layout of a steady graph allocates nothing per iteration.
class BarnesHutTree
{
public:
    using StopCheck = bool (*)(const void *context);

    struct Input
    {
        const float *x = nullptr;
        const float *y = nullptr;
        const float *z = nullptr;
        std::size_t count = 0;
        float k2 = 0.0f;
        // A cell is taken whole when its diameter is below theta times its distance from
        // the group (0 opens every cell: the exact sum).
        float theta = 0.8f;
        float maxDistance2 = 0.0f;
        bool useMaxDistance = false;
        // Columns (far cells and near nodes) gathered for one group before the kernel takes
        // them; a longer list goes in parts. Bounds each thread's buffer (16 bytes a column)
        // whatever the tree looks like; the forces do not depend on it.
        std::size_t columnLimit = 4096;
        // Asked between work units; true abandons the sum.
        StopCheck shouldStop = nullptr;
        const void *stopContext = nullptr;
    };

    BarnesHutTree();
    ~BarnesHutTree();

    BarnesHutTree(const BarnesHutTree &) = delete;
    BarnesHutTree &operator=(const BarnesHutTree &) = delete;

    // Adds the approximate push on every node to fx, fy, fz (indexed like the positions).
    // A node that coincides with another one that it meets exactly comes out non-finite, as
    // from the exact kernel. Returns false, with the forces half done, when abandoned.
    bool addRepulsion(WorkerPool &pool, const Input &in, float *fx, float *fy, float *fz);

    // Bytes held by the tree's buffers.
    std::size_t memoryBytes() const;

    // One cell: its centre of mass, the radius of a sphere around it holding all its nodes,
    // and its nodes as a range of the sorted order.
    struct Cell
    {
        float x = 0.0f, y = 0.0f, z = 0.0f;
        float radius = 0.0f;
        std::uint32_t first = 0;
        std::uint32_t count = 0;
        // Index of the first child within the same bucket (children are contiguous), or
        // noChild for a leaf.
        std::uint32_t child = 0;
        std::uint32_t childCount = 0;
    };

private:
    struct Cube
    {
        float x = 0.0f, y = 0.0f, z = 0.0f;
        float side = 0.0f;
    };
    struct Ref
    {
        std::uint32_t bucket;
        std::uint32_t index;
    };

    static bool boundsTask(void *context, std::size_t unit);
    static bool countTask(void *context, std::size_t unit);
    static bool scatterTask(void *context, std::size_t unit);
    static bool buildTask(void *context, std::size_t unit);
    static bool sumTask(void *context, std::size_t unit);

    bool stopped() const;
    std::uint32_t bucketOf(float x, float y, float z) const;
    void buildBucket(std::size_t bucket);
    void buildCell(std::vector<Cell> &cells, std::uint32_t at, std::uint32_t first,
                   std::uint32_t last, Cube cube, int depth);
    void finishTop();
    const Cell &cellOf(const Ref &ref) const;
    void sumGroup(std::size_t group);

    Input in;
    float *outX = nullptr;
    float *outY = nullptr;
    float *outZ = nullptr;
    std::size_t chunks = 0;
    Cube root;
    // Per chunk of the input: min and max on each axis.
    std::vector<float> chunkBounds;
    // Per chunk and bucket: nodes of the chunk in the bucket, then where they go.
    std::vector<std::uint32_t> histogram;
    // Node indexes in the sorted order, and the scratch of the partitions.
    std::vector<std::uint32_t> order;
    std::vector<std::uint32_t> scratch;
    // Positions in the sorted order, padded to whole groups.
    std::vector<float> sortedX, sortedY, sortedZ;
    // Start of every bucket's range in the sorted order.
    std::vector<std::uint32_t> bucketStart;
    std::vector<std::vector<Cell>> bucketCells;
    // The levels above the buckets, root first, each level in the buckets' order.
    std::vector<Cell> top;
};

} // namespace Layout
