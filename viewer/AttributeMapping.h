#pragma once

#include <QString>
#include <QVector>

#include <osg/Vec4f>

namespace Vwr {

// One row of a colour legend: a value (or a range end, or "other") and its colour.
struct LegendEntry
{
    QString text;
    osg::Vec4f color;
    // Elements shown in this colour (0 for the stops of a gradient).
    int count = 0;
};

// The colours of a set of elements by the values of one attribute, and its legend.
struct ColorMapping
{
    enum class Kind { None, Numeric, Categorical };
    Kind kind = Kind::None;
    // The range of a numeric mapping.
    double minimum = 0.0;
    double maximum = 0.0;
    // One colour per value given, in order.
    QVector<osg::Vec4f> colors;
    QVector<LegendEntry> legend;
};

// Maps attribute values to colours and sizes. Values are texts as the file gives them; an
// empty text is a missing value.
class AttributeMapping
{
public:
    // Categories that get a colour of their own; the rest share "other".
    static constexpr int paletteSize = 10;

    // Numeric when every present value is a number (and at least one is present): a
    // viridis-like gradient from the minimum (dark blue) to the maximum (yellow). Otherwise
    // categorical: the paletteSize most frequent values (ties in order of first appearance)
    // get distinct colours, the others grey. Missing values get missingColor either way.
    // Kind::None when no value is present.
    static ColorMapping colors(const QVector<QString> &values);

    // Factors between minFactor and maxFactor, linear in the value between the smallest
    // and the largest; NaN (a missing value) gives minFactor, and equal values give the
    // middle of the range.
    static QVector<float> sizes(const QVector<double> &values, float minFactor, float maxFactor);

    // The gradient at t in 0 .. 1 (clamped).
    static osg::Vec4f viridis(double t);
    // The palette's colour number index (0 .. paletteSize - 1).
    static osg::Vec4f paletteColor(int index);
    static osg::Vec4f otherColor() { return osg::Vec4f(0.6f, 0.6f, 0.6f, 1.0f); }
    static osg::Vec4f missingColor() { return osg::Vec4f(0.3f, 0.3f, 0.3f, 1.0f); }
    // The number a text holds (C locale, blanks around allowed); false when it holds none.
    static bool toNumber(const QString &text, double &value);
};

} // namespace Vwr
