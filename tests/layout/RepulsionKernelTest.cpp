/*
 * Checks single-precision force kernels against plain double-precision loops over the same random
 * points. Cloud owns the coordinates and lends them out as raw pointers in an Input; runAll then
 * drives a block function over all rows, while the tile test walks pairs of blocks itself. The
 * kernels add to their output arrays, so both tests prefill x with 1 and start the expected x sum
 * at 1 too. Each suite takes its kernel as a function pointer, once with the distance cut-off and
 * once without.
 */
#include "layout/RepulsionKernel.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <random>
#include <vector>

namespace {

using Layout::RepulsionKernel::BlockRows;
using Layout::RepulsionKernel::Input;

// Owns the coordinates that input() points into, so a Cloud must outlive each Input made from it
// and its vectors must not be resized meanwhile.
struct Cloud
{
    std::size_t count;
    std::vector<float> x, y, z;

    explicit Cloud(std::size_t n, unsigned seed = 3)
        : count(n)
    {
        // Rounds up to whole blocks, since block functions are called for full blocks. With 8 rows
        // to a block, 333 nodes would take 336 slots and 200 would stay 200. The extra slots hold
        // zeros and lie beyond count.
        const std::size_t padded = (n + BlockRows - 1) / BlockRows * BlockRows;
        x.assign(padded, 0.0f);
        y.assign(padded, 0.0f);
        z.assign(padded, 0.0f);
        // The fixed seed gives the same points on each run with the same standard library, so a
        // failing row can be reproduced.
        std::mt19937 random(seed);
        std::uniform_real_distribution<float> c(-400.0f, 400.0f);
        for (std::size_t i = 0; i < n; ++i) {
            x[i] = c(random);
            y[i] = c(random);
            z[i] = c(random);
        }
    }

    Input input(bool cutOff) const
    {
        Input in;
        in.x = x.data();
        in.y = y.data();
        in.z = z.data();
        in.count = count;
        in.k2 = 100.0f;
        // The square of 400. Coordinates span -400 to 400 on each axis, so pairs fall on both
        // sides of the cut-off.
        in.maxDistance2 = 160000.0f;
        in.useMaxDistance = cutOff;
        return in;
    }
};

using BlockFunction = void (*)(const Input &, std::size_t, float *, float *, float *);

void runAll(BlockFunction f, const Cloud &cloud, bool cutOff, std::vector<float> &fx,
            std::vector<float> &fy, std::vector<float> &fz)
{
    // A kernel that overwrote its output instead of adding to it would lose this 1 and miss the
    // expected sum.
    fx.assign(cloud.x.size(), 1.0f);
    fy.assign(cloud.x.size(), 0.0f);
    fz.assign(cloud.x.size(), 0.0f);
    const Input in = cloud.input(cutOff);
    for (std::size_t first = 0; first < cloud.x.size(); first += BlockRows)
        f(in, first, fx.data(), fy.data(), fz.data());
}

struct KernelCase
{
    const char *name;
    BlockFunction function;
    bool cutOff;
};

void PrintTo(const KernelCase &c, std::ostream *os)
{
    *os << c.name;
}

class RepulsionKernelTest : public ::testing::TestWithParam<KernelCase>
{};

TEST_P(RepulsionKernelTest, MatchesTheDoublePrecisionSumOfEveryOrderedPair)
{
    const Cloud cloud(333);
    std::vector<float> fx, fy, fz;
    runAll(GetParam().function, cloud, GetParam().cutOff, fx, fy, fz);
    for (std::size_t i = 0; i < cloud.count; ++i) {
        double sx = 1.0, sy = 0.0, sz = 0.0, scale = 1.0;
        for (std::size_t j = 0; j < cloud.count; ++j) {
            if (j == i)
                continue;
            const double dx = double(cloud.x[i]) - cloud.x[j];
            const double dy = double(cloud.y[i]) - cloud.y[j];
            const double dz = double(cloud.z[i]) - cloud.z[j];
            const double d2 = dx * dx + dy * dy + dz * dz;
            // The comparison is strict: a pair at a squared distance of exactly 160000 still
            // counts.
            if (GetParam().cutOff && d2 > 160000.0)
                continue;
            sx += 100.0 * dx / d2;
            sy += 100.0 * dy / d2;
            sz += 100.0 * dz / d2;
            scale += 100.0 / std::sqrt(d2);
        }
        // The error allowed grows with the summed sizes of the pair forces, not with the net
        // force, which can be near zero when large terms cancel. A pair 50 apart adds 100 / 50 = 2
        // to scale, and so 0.00002 to the tolerance.
        const double tolerance = 1e-5 * scale;
        ASSERT_NEAR(fx[i], sx, tolerance) << "row " << i;
        ASSERT_NEAR(fy[i], sy, tolerance) << "row " << i;
        ASSERT_NEAR(fz[i], sz, tolerance) << "row " << i;
    }
}

TEST_P(RepulsionKernelTest, RowsWithACoincidentNodeComeOutNonFinite)
{
    Cloud cloud(200);
    // Same block, other block, and a partner in the padding-free last block.
    for (std::size_t i : {9u, 150u, 199u}) {
        // Exact copies make every difference zero, so the squared distance that the kernel divides
        // by is zero as well.
        cloud.x[i] = cloud.x[3];
        cloud.y[i] = cloud.y[3];
        cloud.z[i] = cloud.z[3];
    }
    std::vector<float> fx, fy, fz;
    runAll(GetParam().function, cloud, GetParam().cutOff, fx, fy, fz);
    for (std::size_t i = 0; i < cloud.count; ++i) {
        const bool coincident = i == 3 || i == 9 || i == 150 || i == 199;
        const bool finite = std::isfinite(fx[i]) && std::isfinite(fy[i]) && std::isfinite(fz[i]);
        // This works both ways: the four coincident rows must be spoilt, and the others must stay
        // finite, which also shows that a node's zero distance to itself is left out.
        EXPECT_EQ(finite, !coincident) << "row " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Variants, RepulsionKernelTest,
    ::testing::Values(KernelCase{"dispatchCutOff", Layout::RepulsionKernel::addBlock, true},
                      KernelCase{"dispatch", Layout::RepulsionKernel::addBlock, false},
                      KernelCase{"sse2CutOff", Layout::RepulsionKernel::addBlockSse2, true},
                      KernelCase{"sse2", Layout::RepulsionKernel::addBlockSse2, false}),
    [](const ::testing::TestParamInfo<KernelCase> &param) { return param.param.name; });

using Layout::RepulsionKernel::Forces;
using TileFunction = void (*)(const Input &, std::size_t, std::size_t, std::size_t, std::size_t,
                              const Forces &, const Forces &);

struct TileCase
{
    const char *name;
    TileFunction function;
    bool cutOff;
};

void PrintTo(const TileCase &c, std::ostream *os)
{
    *os << c.name;
}

class RepulsionTileTest : public ::testing::TestWithParam<TileCase>
{};

// Every tile of 40-row blocks over 333 nodes (a short last block), the blocks with
// themselves included: each pair is then summed once, into both its nodes.
TEST_P(RepulsionTileTest, TilesOverAllBlocksGiveEveryNodeTheSumOfItsPairs)
{
    const Cloud cloud(333);
    const Input in = cloud.input(GetParam().cutOff);
    std::vector<float> fx(cloud.x.size(), 1.0f), fy(cloud.x.size(), 0.0f), fz(cloud.x.size(), 0.0f);
    const std::size_t rows = 40;
    for (std::size_t a = 0; a < cloud.count; a += rows) {
        // Starting at a visits each pair of blocks once: 333 nodes make 9 blocks, the last with 13
        // rows, and so 45 tiles. The force pointers are moved to the start of their block, while
        // the row bounds stay absolute. When b equals a, both Forces name the same memory.
        for (std::size_t b = a; b < cloud.count; b += rows)
            GetParam().function(in, a, std::min(cloud.count, a + rows), b,
                                std::min(cloud.count, b + rows),
                                Forces{fx.data() + a, fy.data() + a, fz.data() + a},
                                Forces{fx.data() + b, fy.data() + b, fz.data() + b});
    }
    for (std::size_t i = 0; i < cloud.count; ++i) {
        double sx = 1.0, sy = 0.0, sz = 0.0, scale = 1.0;
        for (std::size_t j = 0; j < cloud.count; ++j) {
            const double dx = double(cloud.x[i]) - cloud.x[j];
            const double dy = double(cloud.y[i]) - cloud.y[j];
            const double dz = double(cloud.z[i]) - cloud.z[j];
            const double d2 = dx * dx + dy * dy + dz * dz;
            // This loop meets each pair twice, once from either node, which is what a tile has to
            // match by adding one pair to both its nodes.
            if (j == i || (GetParam().cutOff && d2 > 160000.0))
                continue;
            sx += 100.0 * dx / d2;
            sy += 100.0 * dy / d2;
            sz += 100.0 * dz / d2;
            scale += 100.0 / std::sqrt(d2);
        }
        const double tolerance = 1e-5 * scale;
        ASSERT_NEAR(fx[i], sx, tolerance) << "row " << i;
        ASSERT_NEAR(fy[i], sy, tolerance) << "row " << i;
        ASSERT_NEAR(fz[i], sz, tolerance) << "row " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Variants, RepulsionTileTest,
    ::testing::Values(TileCase{"dispatchCutOff", Layout::RepulsionKernel::addTile, true},
                      TileCase{"dispatch", Layout::RepulsionKernel::addTile, false},
                      TileCase{"sse2CutOff", Layout::RepulsionKernel::addTileSse2, true},
                      TileCase{"sse2", Layout::RepulsionKernel::addTileSse2, false}),
    [](const ::testing::TestParamInfo<TileCase> &param) { return param.param.name; });

TEST(RepulsionKernel, ReportsItsVariant)
{
    // Held as a std::string so that the comparisons below compare text.
    const std::string name = Layout::RepulsionKernel::variant();
    EXPECT_TRUE(name == "avx2+fma" || name == "sse2") << name;
}

} // namespace
