#pragma once

#include <QString>

#include <osg/Geode>
#include <osg/Geometry>
#include <osg/StateSet>
#include <osg/Vec4f>
#include <osg/ref_ptr>
#include <osgText/FadeText>

// Builders of the drawables of nodes, shared by the scene and the windows.
namespace Data {

class Type;

// Unlit, blended, no depth test, transparent bin, back faces culled; the type's texture on
// unit 0 when type is given and has one.
osg::ref_ptr<osg::StateSet> createStateSet(Data::Type *type = nullptr);

// Textured white square of side 2 * scale in the z = 0 plane, facing +z.
osg::ref_ptr<osg::Geometry> createNodeGeometry(float scale, osg::ref_ptr<osg::StateSet> stateSet);

// The same with vertex and texture coordinate arrays shared by many squares of one size
// (from squareCorners and squareTexCoords); they are never changed after creation. A null
// stateSet leaves the render state to the caller. colors, when given, is a one-colour array
// bound overall that many squares share (see setDrawableColor); else the square gets a white
// one of its own.
osg::ref_ptr<osg::Geometry> createNodeGeometry(osg::ref_ptr<osg::StateSet> stateSet,
                                               osg::Vec3Array *corners, osg::Vec2Array *texCoords,
                                               osg::Vec4Array *colors = nullptr);
// A one-colour array bound overall, made ready to be shared by many squares.
osg::ref_ptr<osg::Vec4Array> sharedOverallColor(const osg::Vec4f &color);
// The four corners of the square of side 2 * scale, and its texture coordinates.
osg::ref_ptr<osg::Vec3Array> squareCorners(float scale);
osg::ref_ptr<osg::Vec2Array> squareTexCoords();

// The same square as a closed red half-transparent line strip (the fixed-node outline).
osg::ref_ptr<osg::Geometry> createSquare(float scale, osg::ref_ptr<osg::StateSet> stateSet);

// The colour of selected nodes and edges from "Viewer.Display.SelectionColor.R", ".G", ".B"
// and ".A" (floats 0-1; a missing or empty component is 0, alpha 1). False, with color
// unchanged, when none of the four has a value: selected elements are then drawn black instead
// of in their own colour.
bool selectionColor(osg::Vec4f &color);

// The marker of a selected node: a closed line, three pixels wide, in color around the
// square of side 2 * scale with a gap of a third of scale, so that the node's own colour
// stays visible inside it.
osg::ref_ptr<osg::Geometry> createSelectionMarker(float scale, const osg::Vec4f &color);
// Size and colour of such a marker set again.
void refreshSelectionMarker(osg::Geometry *marker, float scale, const osg::Vec4f &color);

// Screen-aligned white label one character height (scale * 1.375) above the centre; font
// from "Viewer.Labels.Font" when set; the size as in setLabelSize.
osg::ref_ptr<osgText::FadeText> createLabel(float scale, const QString &text);

// Gives a label "Viewer.Labels.ScreenSize" pixels (6 to 96) whatever its distance when that
// is set above 0, else objectSize in scene units.
void setLabelSize(osgText::Text *label, float objectSize);

// The settings of createLabel, createNodeGeometry (with shared arrays; colour aside) and
// createSquare applied again to drawables made by them, for re-read settings. Keeping the
// drawables keeps them out of the lists of users of their shared render state, from which a
// drawable leaves only by a search: rebuilding a large graph's drawables took quadratic time.
// refreshLabel is false (and changes nothing) when a font is set or the label has one: a
// label then has to be made anew. A null stateSet keeps the geometry's.
bool refreshLabel(osgText::FadeText *label, float scale, const QString &text);
void refreshNodeGeometry(osg::Geometry *geometry, osg::StateSet *stateSet, osg::Vec3Array *corners,
                         osg::Vec2Array *texCoords);
void refreshSquare(osg::Geometry *geometry, float scale);

// Replaces the colour of drawable index of geode; does nothing when it is no geometry, the
// index is out of range, or it has no colour array. An array that others share too is left
// as it is: the drawable gets one of its own.
void setDrawableColor(osg::Geode *geode, unsigned int index, const osg::Vec4f &color);

// A colour faded for elements a view puts in the background: mostly grey and see-through.
osg::Vec4f dimmedColor(const osg::Vec4f &color);

} // namespace Data
