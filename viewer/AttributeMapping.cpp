/*
 * Turns the values of one attribute into a colour or a size factor per element. colors() first
 * scans the texts with toNumber() to decide between a gradient and categories, then fills the
 * colours and the legend together so that they agree. viridis() and paletteColor() supply the
 * colours, sizes() does a similar linear scaling for numbers that are already parsed. The
 * functions are pure: results keep the order of the input, and no state outlives a call.
 */
#include "viewer/AttributeMapping.h"

#include <QCoreApplication>
#include <QHash>
#include <QLocale>

#include <algorithm>
#include <cmath>
#include <limits>

namespace Vwr {

namespace {

// Viridis at the tenths of its range (the matplotlib colour map), linearly interpolated in
// between: perceptually even, readable in grey and by most colour-blind viewers.
const float viridisStops[11][3] = {
    {0.267f, 0.005f, 0.329f}, {0.283f, 0.141f, 0.458f}, {0.254f, 0.265f, 0.530f},
    {0.207f, 0.372f, 0.553f}, {0.164f, 0.471f, 0.558f}, {0.128f, 0.567f, 0.551f},
    {0.135f, 0.659f, 0.518f}, {0.267f, 0.749f, 0.441f}, {0.478f, 0.821f, 0.318f},
    {0.741f, 0.873f, 0.150f}, {0.993f, 0.906f, 0.144f}};

// Ten colours told apart easily on the dark sky (Tableau's palette, its grey swapped for a
// cyan so that it cannot be taken for "other").
const unsigned int palette[AttributeMapping::paletteSize] = {0x4e79a7, 0xf28e2b, 0xe15759, 0x76b7b2,
                                                             0x59a14f, 0xedc948, 0xb07aa1, 0xff9da7,
                                                             0x9c755f, 0x17becf};

QString numberText(double value)
{
    return QLocale::c().toString(value, 'g', 6);
}

} // namespace

// Texts that parse as infinity or NaN are refused too, since they would spoil the range. On
// failure value is left untouched.
bool AttributeMapping::toNumber(const QString &text, double &value)
{
    bool ok = false;
    const double parsed = QLocale::c().toDouble(text.trimmed(), &ok);
    if (!ok || !std::isfinite(parsed))
        return false;
    value = parsed;
    return true;
}

osg::Vec4f AttributeMapping::viridis(double t)
{
    // Written as a negated comparison so that NaN also ends up at 0; a plain t < 0.0 would let it
    // through to the integer cast.
    if (!(t > 0.0))
        t = 0.0;
    if (t > 1.0)
        t = 1.0;
    const double scaled = t * 10.0;
    // The cap at 9 keeps low + 1 inside the table: t = 1 gives scaled = 10, low = 9 and f = 1,
    // which is exactly the last stop. For t = 0.25, low = 2 and f = 0.5, halfway between the third
    // and fourth stops.
    const int low = std::min(9, static_cast<int>(scaled));
    const float f = static_cast<float>(scaled - low);
    const float *a = viridisStops[low];
    const float *b = viridisStops[low + 1];
    return osg::Vec4f(a[0] + (b[0] - a[0]) * f, a[1] + (b[1] - a[1]) * f, a[2] + (b[2] - a[2]) * f,
                      1.0f);
}

osg::Vec4f AttributeMapping::paletteColor(int index)
{
    const unsigned int rgb = palette[std::clamp(index, 0, paletteSize - 1)];
    return osg::Vec4f(((rgb >> 16) & 0xff) / 255.0f, ((rgb >> 8) & 0xff) / 255.0f,
                      (rgb & 0xff) / 255.0f, 1.0f);
}

ColorMapping AttributeMapping::colors(const QVector<QString> &values)
{
    ColorMapping mapping;
    // Missing values are not touched again below, so this fill is their final colour.
    mapping.colors.fill(missingColor(), values.size());

    int present = 0;
    int missing = 0;
    bool numeric = true;
    double minimum = std::numeric_limits<double>::infinity();
    double maximum = -std::numeric_limits<double>::infinity();
    QVector<double> numbers(values.size(), 0.0);
    for (qsizetype i = 0; i < values.size(); ++i) {
        if (values[i].isEmpty()) {
            ++missing;
            continue;
        }
        ++present;
        // A single text that is no number settles the matter for good; from then on parsing is
        // skipped, while the counting goes on.
        if (numeric && toNumber(values[i], numbers[i])) {
            minimum = std::min(minimum, numbers[i]);
            maximum = std::max(maximum, numbers[i]);
        } else {
            numeric = false;
        }
    }
    // Empty input and input with only missing values both return here, with Kind::None and an
    // empty legend.
    if (present == 0)
        return mapping;

    if (numeric) {
        mapping.kind = ColorMapping::Kind::Numeric;
        mapping.minimum = minimum;
        mapping.maximum = maximum;
        const double span = maximum - minimum;
        for (qsizetype i = 0; i < values.size(); ++i)
            if (!values[i].isEmpty())
                mapping.colors[i] = viridis(span > 0.0 ? (numbers[i] - minimum) / span : 0.5);
        // Five stops of the gradient, the ends first and last.
        const int stops = span > 0.0 ? 5 : 1;
        for (int s = 0; s < stops; ++s) {
            const double t = stops > 1 ? s / double(stops - 1) : 0.5;
            mapping.legend.append(
                {numberText(minimum + span * (stops > 1 ? t : 0.0)), viridis(t), 0});
        }
    } else {
        mapping.kind = ColorMapping::Kind::Categorical;
        // Counts in order of first appearance, which breaks ties between equal counts.
        QHash<QString, int> slot;
        QVector<QString> order;
        QVector<int> counts;
        for (const QString &value : values) {
            if (value.isEmpty())
                continue;
            auto found = slot.constFind(value);
            if (found == slot.constEnd()) {
                slot.insert(value, static_cast<int>(order.size()));
                order.append(value);
                counts.append(1);
            } else {
                ++counts[found.value()];
            }
        }
        QVector<int> ranked(order.size());
        for (int i = 0; i < ranked.size(); ++i)
            ranked[i] = i;
        // Sorts slot numbers by falling count and has to be stable to keep the order of ties. For
        // a, b, b, c the counts are 1, 2, 1 and ranked becomes 1, 0, 2, so b gets the first
        // palette colour, then a, then c.
        std::stable_sort(ranked.begin(), ranked.end(),
                         [&](int a, int b) { return counts[a] > counts[b]; });
        // Slots ranked beyond the palette keep this fill. With 12 distinct values, ten get a row
        // each and the last two are summed in one row.
        QVector<osg::Vec4f> colorOfSlot(order.size(), otherColor());
        int others = 0;
        for (int r = 0; r < ranked.size(); ++r) {
            const int s = ranked[r];
            if (r < paletteSize) {
                colorOfSlot[s] = paletteColor(r);
                mapping.legend.append({order[s], colorOfSlot[s], counts[s]});
            } else {
                others += counts[s];
            }
        }
        if (others > 0)
            mapping.legend.append({QCoreApplication::translate("Vwr::AttributeMapping", "other"),
                                   otherColor(), others});
        for (qsizetype i = 0; i < values.size(); ++i)
            if (!values[i].isEmpty())
                mapping.colors[i] = colorOfSlot[slot.value(values[i])];
    }
    if (missing > 0)
        mapping.legend.append({QCoreApplication::translate("Vwr::AttributeMapping", "(none)"),
                               missingColor(), missing});
    return mapping;
}

QVector<float> AttributeMapping::sizes(const QVector<double> &values, float minFactor,
                                       float maxFactor)
{
    double minimum = std::numeric_limits<double>::infinity();
    double maximum = -std::numeric_limits<double>::infinity();
    for (double v : values)
        if (std::isfinite(v)) {
            minimum = std::min(minimum, v);
            maximum = std::max(maximum, v);
        }
    // Infinite and NaN entries are skipped below and keep this value. If no entry is finite, the
    // span is meaningless but is never used.
    QVector<float> factors(values.size(), minFactor);
    const double span = maximum - minimum;
    for (qsizetype i = 0; i < values.size(); ++i) {
        if (!std::isfinite(values[i]))
            continue;
        // With factors 0.5 to 2, the values 1, 2, 3 give 0.5, 1.25 and 2.
        const double t = span > 0.0 ? (values[i] - minimum) / span : 0.5;
        factors[i] = static_cast<float>(minFactor + (maxFactor - minFactor) * t);
    }
    return factors;
}

} // namespace Vwr
