#include "layout/BarnesHutTree.h"

#include "layout/BarnesHutKernel.h"
#include "layout/WorkerPool.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace Layout {

namespace {

// The top four levels of the octree split the bounding cube into 16^3 buckets; each
// bucket's subtree is one work unit of the build, so the build shares out well even when
// most nodes crowd into the middle.
constexpr int topLevels = 4;
constexpr std::uint32_t perAxis = 1u << topLevels;
constexpr std::size_t buckets = std::size_t(1) << (3 * topLevels);
// Cells of the levels above the buckets: 1 + 8 + 64 + 512.
constexpr std::size_t topCells = (buckets - 1) / 7;
constexpr std::uint32_t topBucket = 0xffffffffu;
constexpr std::uint32_t noChild = 0xffffffffu;
// Nodes per unit of the passes over the input.
constexpr std::size_t chunkSize = 16384;
// A cell of this many nodes or fewer is a leaf: opened, it pushes with each node. 8 to 64
// took about the same time at 20,000 and 100,000 nodes; 32 holds the fewest cells of those.
constexpr std::uint32_t leafSize = 32;
// Halvings below a bucket before nodes that still share a cell are left in one leaf
// (positions alike to float precision).
constexpr int maxDepth = 40;
// Nodes that share one walk of the tree, a multiple of the kernel's register block. 64 and
// 128 were 15% and 45% slower than 32 at 100,000 nodes: the lists grow faster than the walks
// shrink.
constexpr std::size_t groupRows = 32;
static_assert(groupRows % BarnesHutKernel::GroupRows == 0, "groups are whole register blocks");

// Start of level l of the top cells.
constexpr std::size_t levelStart(int l)
{
    return ((std::size_t(1) << (3 * l)) - 1) / 7;
}

int octant(float x, float y, float z, float cx, float cy, float cz)
{
    return (x >= cx ? 4 : 0) | (y >= cy ? 2 : 0) | (z >= cz ? 1 : 0);
}

// Centre of mass and bounding radius of cells from their children.
template <typename Children> void aggregate(BarnesHutTree::Cell &cell, const Children &children)
{
    double x = 0.0, y = 0.0, z = 0.0;
    std::uint32_t count = 0;
    children([&](const BarnesHutTree::Cell &c) {
        x += double(c.x) * c.count;
        y += double(c.y) * c.count;
        z += double(c.z) * c.count;
        count += c.count;
    });
    cell.count = count;
    if (count == 0)
        return;
    cell.x = float(x / count);
    cell.y = float(y / count);
    cell.z = float(z / count);
    float radius = 0.0f;
    children([&](const BarnesHutTree::Cell &c) {
        const float dx = c.x - cell.x;
        const float dy = c.y - cell.y;
        const float dz = c.z - cell.z;
        radius = std::max(radius, std::sqrt(dx * dx + dy * dy + dz * dz) + c.radius);
    });
    cell.radius = radius;
}

// The columns of one group, kept per thread and reused. Written through plain pointers: four
// vector push_backs per column cost as much as a quarter of the kernel's work.
class ColumnBuffer
{
public:
    void clear() { size = 0; }
    // Room for count more columns.
    void reserve(std::size_t count)
    {
        if (size + count <= capacity)
            return;
        const std::size_t grown = std::max(2 * capacity, size + count + 1024);
        for (std::vector<float> *v : {&x, &y, &z, &weight})
            v->resize(grown);
        capacity = grown;
    }
    // Only after reserve.
    void add(float px, float py, float pz, float w)
    {
        x[size] = px;
        y[size] = py;
        z[size] = pz;
        weight[size] = w;
        ++size;
    }
    // Nodes [first, last) of the sorted positions, each of weight w; only after reserve.
    void addRange(const float *px, const float *py, const float *pz, std::uint32_t first,
                  std::uint32_t last, float w)
    {
        if (first >= last)
            return;
        const std::size_t n = last - first;
        std::copy(px + first, px + last, x.data() + size);
        std::copy(py + first, py + last, y.data() + size);
        std::copy(pz + first, pz + last, z.data() + size);
        std::fill(weight.data() + size, weight.data() + size + n, w);
        size += n;
    }

    std::vector<float> x, y, z, weight;
    std::size_t size = 0;

private:
    std::size_t capacity = 0;
};

} // namespace

BarnesHutTree::BarnesHutTree()
    : bucketStart(buckets + 1)
    , bucketCells(buckets)
    , top(topCells)
{}

BarnesHutTree::~BarnesHutTree() = default;

bool BarnesHutTree::addRepulsion(WorkerPool &pool, const Input &input, float *fx, float *fy,
                                 float *fz)
{
    in = input;
    outX = fx;
    outY = fy;
    outZ = fz;
    const std::size_t n = in.count;
    if (n == 0)
        return true;
    chunks = (n + chunkSize - 1) / chunkSize;
    const std::size_t groups = (n + groupRows - 1) / groupRows;
    chunkBounds.resize(chunks * 6);
    histogram.resize(chunks * buckets);
    order.resize(n);
    scratch.resize(n);
    for (std::vector<float> *v : {&sortedX, &sortedY, &sortedZ})
        v->resize(groups * groupRows);

    if (!pool.run(chunks, &BarnesHutTree::boundsTask, this))
        return false;
    float lo[3] = {chunkBounds[0], chunkBounds[1], chunkBounds[2]};
    float hi[3] = {chunkBounds[3], chunkBounds[4], chunkBounds[5]};
    for (std::size_t c = 1; c < chunks; ++c) {
        for (int a = 0; a < 3; ++a) {
            lo[a] = std::min(lo[a], chunkBounds[c * 6 + std::size_t(a)]);
            hi[a] = std::max(hi[a], chunkBounds[c * 6 + 3 + std::size_t(a)]);
        }
    }
    const float extent = std::max({hi[0] - lo[0], hi[1] - lo[1], hi[2] - lo[2]});
    root.x = lo[0];
    root.y = lo[1];
    root.z = lo[2];
    // A little larger, so that the highest coordinate still falls inside the last bucket.
    root.side = std::isfinite(extent) && extent > 0.0f ? extent * 1.001f : 1.0f;

    std::fill(histogram.begin(), histogram.end(), 0u);
    if (!pool.run(chunks, &BarnesHutTree::countTask, this))
        return false;
    // Bucket-major, chunk-minor running sums: a stable counting sort, the same for every
    // number of threads.
    std::uint32_t running = 0;
    for (std::size_t b = 0; b < buckets; ++b) {
        bucketStart[b] = running;
        for (std::size_t c = 0; c < chunks; ++c) {
            std::uint32_t &slot = histogram[c * buckets + b];
            const std::uint32_t count = slot;
            slot = running;
            running += count;
        }
    }
    bucketStart[buckets] = running;
    if (!pool.run(chunks, &BarnesHutTree::scatterTask, this))
        return false;
    if (!pool.run(buckets, &BarnesHutTree::buildTask, this))
        return false;
    finishTop();
    return pool.run(groups, &BarnesHutTree::sumTask, this);
}

std::size_t BarnesHutTree::memoryBytes() const
{
    std::size_t bytes =
        chunkBounds.capacity() * sizeof(float) + histogram.capacity() * sizeof(std::uint32_t)
        + (order.capacity() + scratch.capacity()) * sizeof(std::uint32_t)
        + (sortedX.capacity() + sortedY.capacity() + sortedZ.capacity()) * sizeof(float)
        + bucketStart.capacity() * sizeof(std::uint32_t)
        + bucketCells.capacity() * sizeof(std::vector<Cell>) + top.capacity() * sizeof(Cell);
    for (const std::vector<Cell> &cells : bucketCells)
        bytes += cells.capacity() * sizeof(Cell);
    return bytes;
}

bool BarnesHutTree::stopped() const
{
    return in.shouldStop && in.shouldStop(in.stopContext);
}

bool BarnesHutTree::boundsTask(void *context, std::size_t unit)
{
    BarnesHutTree *self = static_cast<BarnesHutTree *>(context);
    if (self->stopped())
        return false;
    const std::size_t first = unit * chunkSize;
    const std::size_t last = std::min(self->in.count, first + chunkSize);
    float lo[3] = {self->in.x[first], self->in.y[first], self->in.z[first]};
    float hi[3] = {lo[0], lo[1], lo[2]};
    for (std::size_t i = first + 1; i < last; ++i) {
        const float p[3] = {self->in.x[i], self->in.y[i], self->in.z[i]};
        for (int a = 0; a < 3; ++a) {
            lo[a] = std::min(lo[a], p[a]);
            hi[a] = std::max(hi[a], p[a]);
        }
    }
    float *out = self->chunkBounds.data() + unit * 6;
    for (int a = 0; a < 3; ++a) {
        out[a] = lo[a];
        out[3 + a] = hi[a];
    }
    return true;
}

std::uint32_t BarnesHutTree::bucketOf(float x, float y, float z) const
{
    const float scale = float(perAxis) / root.side;
    // Written so that a NaN lands in bucket 0 rather than in undefined behaviour.
    auto cellOnAxis = [scale](float p, float origin) {
        const float f = (p - origin) * scale;
        if (!(f >= 1.0f))
            return 0u;
        return f < float(perAxis - 1) ? std::uint32_t(f) : perAxis - 1;
    };
    const std::uint32_t qx = cellOnAxis(x, root.x);
    const std::uint32_t qy = cellOnAxis(y, root.y);
    const std::uint32_t qz = cellOnAxis(z, root.z);
    // The octant digits of the levels, the top level first (the same order as the cells).
    std::uint32_t bucket = 0;
    for (int l = topLevels - 1; l >= 0; --l)
        bucket =
            (bucket << 3) | (((qx >> l) & 1u) << 2) | (((qy >> l) & 1u) << 1) | ((qz >> l) & 1u);
    return bucket;
}

bool BarnesHutTree::countTask(void *context, std::size_t unit)
{
    BarnesHutTree *self = static_cast<BarnesHutTree *>(context);
    if (self->stopped())
        return false;
    const std::size_t first = unit * chunkSize;
    const std::size_t last = std::min(self->in.count, first + chunkSize);
    std::uint32_t *counts = self->histogram.data() + unit * buckets;
    for (std::size_t i = first; i < last; ++i)
        ++counts[self->bucketOf(self->in.x[i], self->in.y[i], self->in.z[i])];
    return true;
}

bool BarnesHutTree::scatterTask(void *context, std::size_t unit)
{
    BarnesHutTree *self = static_cast<BarnesHutTree *>(context);
    if (self->stopped())
        return false;
    const std::size_t first = unit * chunkSize;
    const std::size_t last = std::min(self->in.count, first + chunkSize);
    std::uint32_t *next = self->histogram.data() + unit * buckets;
    for (std::size_t i = first; i < last; ++i)
        self->order[next[self->bucketOf(self->in.x[i], self->in.y[i], self->in.z[i])]++] =
            std::uint32_t(i);
    return true;
}

bool BarnesHutTree::buildTask(void *context, std::size_t unit)
{
    BarnesHutTree *self = static_cast<BarnesHutTree *>(context);
    if (self->stopped())
        return false;
    self->buildBucket(unit);
    return true;
}

void BarnesHutTree::buildBucket(std::size_t bucket)
{
    std::vector<Cell> &cells = bucketCells[bucket];
    cells.clear();
    const std::uint32_t first = bucketStart[bucket];
    const std::uint32_t last = bucketStart[bucket + 1];
    if (first == last)
        return;
    std::uint32_t q[3] = {0, 0, 0};
    for (int l = 0; l < topLevels; ++l) {
        const std::uint32_t digit = std::uint32_t(bucket >> (3 * l)) & 7u;
        q[0] |= ((digit >> 2) & 1u) << l;
        q[1] |= ((digit >> 1) & 1u) << l;
        q[2] |= (digit & 1u) << l;
    }
    Cube cube;
    cube.side = root.side / float(perAxis);
    cube.x = root.x + float(q[0]) * cube.side;
    cube.y = root.y + float(q[1]) * cube.side;
    cube.z = root.z + float(q[2]) * cube.side;
    cells.resize(1);
    buildCell(cells, 0, first, last, cube, 0);
    for (std::uint32_t i = first; i < last; ++i) {
        const std::uint32_t node = order[i];
        sortedX[i] = in.x[node];
        sortedY[i] = in.y[node];
        sortedZ[i] = in.z[node];
    }
}

void BarnesHutTree::buildCell(std::vector<Cell> &cells, std::uint32_t at, std::uint32_t first,
                              std::uint32_t last, Cube cube, int depth)
{
    const float *x = in.x;
    const float *y = in.y;
    const float *z = in.z;
    std::array<std::uint32_t, 8> counts{};
    int nonEmpty = 0;
    // A cell whose nodes all fall into one octant is not kept: its cube shrinks instead, so
    // every inner cell has two children or more and the cells never outnumber twice the nodes.
    for (;;) {
        if (last - first <= leafSize || depth >= maxDepth)
            break;
        const float half = cube.side * 0.5f;
        const float cx = cube.x + half;
        const float cy = cube.y + half;
        const float cz = cube.z + half;
        counts.fill(0);
        for (std::uint32_t i = first; i < last; ++i) {
            const std::uint32_t node = order[i];
            ++counts[std::size_t(octant(x[node], y[node], z[node], cx, cy, cz))];
        }
        nonEmpty =
            int(std::count_if(counts.begin(), counts.end(), [](std::uint32_t c) { return c > 0; }));
        if (nonEmpty > 1)
            break;
        const int o =
            int(std::find_if(counts.begin(), counts.end(), [](std::uint32_t c) { return c > 0; })
                - counts.begin());
        cube.side = half;
        cube.x += (o & 4) ? half : 0.0f;
        cube.y += (o & 2) ? half : 0.0f;
        cube.z += (o & 1) ? half : 0.0f;
        ++depth;
    }

    if (nonEmpty <= 1) {
        double sx = 0.0, sy = 0.0, sz = 0.0;
        for (std::uint32_t i = first; i < last; ++i) {
            const std::uint32_t node = order[i];
            sx += double(x[node]);
            sy += double(y[node]);
            sz += double(z[node]);
        }
        const double n = double(last - first);
        Cell leaf;
        leaf.x = float(sx / n);
        leaf.y = float(sy / n);
        leaf.z = float(sz / n);
        float radius = 0.0f;
        for (std::uint32_t i = first; i < last; ++i) {
            const std::uint32_t node = order[i];
            const float dx = x[node] - leaf.x;
            const float dy = y[node] - leaf.y;
            const float dz = z[node] - leaf.z;
            radius = std::max(radius, std::sqrt(dx * dx + dy * dy + dz * dz));
        }
        leaf.radius = radius;
        leaf.first = first;
        leaf.count = last - first;
        leaf.child = noChild;
        leaf.childCount = 0;
        cells[at] = leaf;
        return;
    }

    const float half = cube.side * 0.5f;
    const float cx = cube.x + half;
    const float cy = cube.y + half;
    const float cz = cube.z + half;
    std::array<std::uint32_t, 8> next{};
    std::uint32_t offset = first;
    for (std::size_t o = 0; o < 8; ++o) {
        next[o] = offset;
        offset += counts[o];
    }
    for (std::uint32_t i = first; i < last; ++i) {
        const std::uint32_t node = order[i];
        scratch[next[std::size_t(octant(x[node], y[node], z[node], cx, cy, cz))]++] = node;
    }
    std::copy(scratch.begin() + first, scratch.begin() + last, order.begin() + first);

    const std::uint32_t base = std::uint32_t(cells.size());
    cells.resize(cells.size() + std::size_t(nonEmpty));
    std::uint32_t start = first;
    std::uint32_t child = base;
    for (std::size_t o = 0; o < 8; ++o) {
        if (counts[o] == 0)
            continue;
        Cube sub;
        sub.side = half;
        sub.x = cube.x + ((o & 4) ? half : 0.0f);
        sub.y = cube.y + ((o & 2) ? half : 0.0f);
        sub.z = cube.z + ((o & 1) ? half : 0.0f);
        buildCell(cells, child, start, start + counts[o], sub, depth + 1);
        start += counts[o];
        ++child;
    }
    Cell cell;
    aggregate(cell, [&](auto visit) {
        for (std::uint32_t c = base; c < base + std::uint32_t(nonEmpty); ++c)
            visit(cells[c]);
    });
    cell.first = first;
    cell.child = base;
    cell.childCount = std::uint32_t(nonEmpty);
    cells[at] = cell;
}

void BarnesHutTree::finishTop()
{
    // The level just above the buckets, then upwards to the root.
    for (int l = topLevels - 1; l >= 0; --l) {
        const std::size_t start = levelStart(l);
        const std::size_t width = std::size_t(1) << (3 * l);
        for (std::size_t k = 0; k < width; ++k) {
            Cell &cell = top[start + k];
            cell = Cell();
            if (l == topLevels - 1) {
                aggregate(cell, [&](auto visit) {
                    for (std::size_t o = 0; o < 8; ++o) {
                        const std::vector<Cell> &cells = bucketCells[8 * k + o];
                        if (!cells.empty())
                            visit(cells[0]);
                    }
                });
            } else {
                const std::size_t below = levelStart(l + 1);
                aggregate(cell, [&](auto visit) {
                    for (std::size_t o = 0; o < 8; ++o)
                        visit(top[below + 8 * k + o]);
                });
            }
            cell.childCount = 8;
        }
    }
}

inline const BarnesHutTree::Cell &BarnesHutTree::cellOf(const Ref &ref) const
{
    return ref.bucket == topBucket ? top[ref.index] : bucketCells[ref.bucket][ref.index];
}

bool BarnesHutTree::sumTask(void *context, std::size_t unit)
{
    BarnesHutTree *self = static_cast<BarnesHutTree *>(context);
    if (self->stopped())
        return false;
    self->sumGroup(unit);
    return true;
}

void BarnesHutTree::sumGroup(std::size_t group)
{
    // At most a part of a list per thread, reused by every later group. Grown to the longest
    // whole list, one group near a dense crowd held tens of megabytes per thread.
    thread_local ColumnBuffer threadColumns;
    ColumnBuffer &columns = threadColumns;
    columns.clear();
    const std::size_t limit = std::max<std::size_t>(1, in.columnLimit);

    const std::size_t g0 = group * groupRows;
    const std::size_t own = std::min(groupRows, in.count - g0);
    const float *gx = sortedX.data() + g0;
    const float *gy = sortedY.data() + g0;
    const float *gz = sortedZ.data() + g0;
    float lo[3] = {gx[0], gy[0], gz[0]};
    float hi[3] = {gx[0], gy[0], gz[0]};
    for (std::size_t i = 1; i < own; ++i) {
        lo[0] = std::min(lo[0], gx[i]);
        lo[1] = std::min(lo[1], gy[i]);
        lo[2] = std::min(lo[2], gz[i]);
        hi[0] = std::max(hi[0], gx[i]);
        hi[1] = std::max(hi[1], gy[i]);
        hi[2] = std::max(hi[2], gz[i]);
    }
    const float cx = 0.5f * (lo[0] + hi[0]);
    const float cy = 0.5f * (lo[1] + hi[1]);
    const float cz = 0.5f * (lo[2] + hi[2]);
    float groupRadius = 0.0f;
    for (std::size_t i = 0; i < own; ++i) {
        const float dx = gx[i] - cx;
        const float dy = gy[i] - cy;
        const float dz = gz[i] - cz;
        groupRadius = std::max(groupRadius, std::sqrt(dx * dx + dy * dy + dz * dz));
    }
    // Rounding must never let a cell that holds a node of the group pass as far.
    groupRadius = groupRadius * 1.0001f + 1e-6f;

    // Theta 0 never takes a cell whole.
    const float inverseTheta = in.theta > 0.0f ? 1.0f / in.theta : __builtin_inff();
    const float maxDistance = in.useMaxDistance ? std::sqrt(in.maxDistance2) : __builtin_inff();
    const std::uint32_t ownFirst = std::uint32_t(g0);
    const std::uint32_t ownLast = std::uint32_t(g0 + own);
    BarnesHutKernel::Group g;
    g.ownX = gx;
    g.ownY = gy;
    g.ownZ = gz;
    g.ownCount = own;
    g.k2 = in.k2;
    g.maxDistance2 = in.maxDistance2;
    g.useMaxDistance = in.useMaxDistance;
    constexpr std::size_t rows = BarnesHutKernel::GroupRows;
    alignas(32) float fx[groupRows];
    alignas(32) float fy[groupRows];
    alignas(32) float fz[groupRows];
    // The columns gathered so far into the sums, then an empty buffer; the last part also
    // adds the group's own nodes.
    auto flush = [&](bool last) {
        if (!last && columns.size == 0)
            return;
        BarnesHutKernel::Columns c;
        c.x = columns.x.data();
        c.y = columns.y.data();
        c.z = columns.z.data();
        c.weight = columns.weight.data();
        c.count = columns.size;
        g.lastPart = last;
        for (std::size_t r0 = 0; r0 < own; r0 += rows) {
            g.x = gx + r0;
            g.y = gy + r0;
            g.z = gz + r0;
            g.selfOffset = r0;
            BarnesHutKernel::addGroup(g, c, fx + r0, fy + r0, fz + r0);
        }
        g.continued = true;
        columns.clear();
    };
    auto room = [&](std::size_t count) {
        if (columns.size + count > limit)
            flush(false);
        columns.reserve(count);
    };
    // Nodes [first, last) of the sorted order, in parts that fit the buffer.
    auto addNodes = [&](std::uint32_t first, std::uint32_t last) {
        while (first < last) {
            const std::uint32_t part = std::uint32_t(std::min<std::size_t>(last - first, limit));
            room(part);
            columns.addRange(sortedX.data(), sortedY.data(), sortedZ.data(), first, first + part,
                             in.k2);
            first += part;
        }
    };

    // Deep enough for every path: at most seven siblings wait on each level.
    std::array<Ref, 8 * (topLevels + maxDepth + 2)> stack;
    std::size_t depth = 0;
    if (top[0].count > 0)
        stack[depth++] = Ref{topBucket, 0};
    while (depth > 0) {
        const Ref ref = stack[--depth];
        const Cell &cell = cellOf(ref);
        if (cell.count == 0)
            continue;
        const float dx = cell.x - cx;
        const float dy = cell.y - cy;
        const float dz = cell.z - cz;
        const float d2 = dx * dx + dy * dy + dz * dz;
        // Beyond the cut-off as a whole: d > radius + group radius + cut-off.
        const float beyond = cell.radius + groupRadius + maxDistance;
        if (d2 > beyond * beyond)
            continue;
        // Far enough to be taken whole: radius < theta (d - group radius).
        const float near = cell.radius * inverseTheta + groupRadius;
        if (d2 > near * near) {
            room(1);
            columns.add(cell.x, cell.y, cell.z, in.k2 * float(cell.count));
            continue;
        }
        if (ref.bucket != topBucket && cell.child == noChild) {
            // Copied as whole ranges around the group's own nodes (the kernel adds those):
            // one node at a time through the buffer's vectors took a third of the walk.
            const std::uint32_t last = cell.first + cell.count;
            addNodes(cell.first, std::min(last, ownFirst));
            addNodes(std::max(cell.first, ownLast), last);
            continue;
        }
        // Pushed last child first, so cells are taken in their order.
        if (ref.bucket == topBucket) {
            const std::size_t t = ref.index;
            int level = 0;
            while (level + 1 < topLevels && t >= levelStart(level + 1))
                ++level;
            const std::size_t k = t - levelStart(level);
            for (int o = 7; o >= 0; --o) {
                if (level == topLevels - 1) {
                    const std::size_t b = 8 * k + std::size_t(o);
                    if (!bucketCells[b].empty())
                        stack[depth++] = Ref{std::uint32_t(b), 0};
                } else {
                    const std::size_t c = levelStart(level + 1) + 8 * k + std::size_t(o);
                    if (top[c].count > 0)
                        stack[depth++] = Ref{topBucket, std::uint32_t(c)};
                }
            }
        } else {
            for (std::uint32_t c = cell.childCount; c-- > 0;)
                stack[depth++] = Ref{ref.bucket, cell.child + c};
        }
    }

    flush(true);
    for (std::size_t i = 0; i < own; ++i) {
        const std::uint32_t node = order[g0 + i];
        outX[node] += fx[i];
        outY[node] += fy[i];
        outZ[node] += fz[i];
    }
}

} // namespace Layout
