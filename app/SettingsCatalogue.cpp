/*
 * Keeps two constant tables of settings, one for the whole program and one for what a node or edge
 * type carries, and builds look-ups, colour grouping, display texts and a Markdown table on them.
 * Look-ups hand out pointers into the tables, which do not change once built. The tables are
 * filled during static initialisation, so static initialisers in other files must not rely on
 * them. The typed readers bypass the tables: they fetch text from ConfigStore and convert it,
 * applying neither the shipped value nor the range. A caller that needs a value within its limits
 * has to clamp it.
 */
#include "app/SettingsCatalogue.h"

#include "app/ConfigStore.h"

#include <QCoreApplication>

namespace App {

namespace {

using Kind = SettingsCatalogue::Kind;
using Setting = SettingsCatalogue::Setting;

// Yields the plain literal, so the tables hold the English source text and describe() looks the
// translation up later. The context name here has to stay the same as the one describe() passes to
// translate(), or the look-up misses and the English text is shown.
#define G3D_DESCRIBE(text) QT_TRANSLATE_NOOP("App::SettingsCatalogue", text)

// Sorted by key. Ranges follow what the readers make of a value: a trackball below 0.1 is
// raised to 0.1, an interpolation speed is a fraction, colour components are bytes.
const QVector<Setting> allSettings = {
    {"App.Language", Kind::Text, "en", 0, 0, "",
     G3D_DESCRIBE("Language of the user interface, read at start: en for English, empty for the "
                  "original texts"),
     true},
    {"App.LastFolder", Kind::Path, "", 0, 0, "",
     G3D_DESCRIBE("Folder the file dialog opens in, remembered from the last file opened "
                  "(empty: the home folder)"),
     false},
    {"App.QuickExit", Kind::Bool, "1", 0, 1, "",
     G3D_DESCRIBE("On quitting, end the process once output and the database connection are "
                  "closed, without releasing the open graph piece by piece (0: release "
                  "everything first)"),
     true},
    {"App.RecentFiles", Kind::Text, "", 0, 0, "",
     G3D_DESCRIBE("The last ten files opened, newest first (File > Open Recent)"), true},
    {"GraphMLParser.edgeTypeAttribute", Kind::Text, "type", 0, 0, "",
     G3D_DESCRIBE("GraphML data key whose value names an edge's type"), true},
    {"GraphMLParser.nodeTypeAttribute", Kind::Text, "type", 0, 0, "",
     G3D_DESCRIBE("GraphML data key whose value names a node's type"), true},
    {"GraphMLParser.positionAttributes", Kind::Text, "x,y,z", 0, 0, "",
     G3D_DESCRIBE("Node attributes holding start positions, comma-separated (empty: every node "
                  "starts at random)"),
     true},
    {"GraphMLParser.restoreViewState", Kind::Bool, "1", 0, 1, "",
     G3D_DESCRIBE("Restore fixed nodes, colours and meta nodes that File > Save stored in a "
                  "GraphML file"),
     true},
    {"GraphMLParser.serverUrl", Kind::Text, "http://127.0.0.1:8000/graphs/sample.graphml", 0, 0, "",
     G3D_DESCRIBE("Address (http or https) that File > Reload downloads GraphML from"), true},
    {"Layout.Algorithm.BarnesHutMinNodes", Kind::Int, "6000", 0, 100000000, "nodes",
     G3D_DESCRIBE("Node count from which the auto method sums the repulsion by Barnes–Hut"), true},
    {"Layout.Algorithm.Method", Kind::Text, "auto", 0, 0, "",
     G3D_DESCRIBE("How the layout sums the repulsion of the nodes: exact, barnes-hut, or auto "
                  "(exact below Layout.Algorithm.BarnesHutMinNodes nodes)"),
     true},
    {"Layout.Algorithm.Theta", Kind::Float, "0.8", 0, 1.5, "",
     G3D_DESCRIBE("Opening angle of the Barnes–Hut approximation; smaller is closer to exact "
                  "and slower"),
     true},
    {"Layout.Thread.FrameWaitShare", Kind::Float, "0.8", 0, 0.95, "of the time",
     G3D_DESCRIBE("The layout's threads wait while the view prepares a frame (its scene update "
                  "and cull), so that the frame has every core, but for at most this share of "
                  "the time, so that the layout keeps the rest (0 or empty: they never wait)"),
     true},
    {"Layout.Thread.MaxIterationsPerSecond", Kind::Int, "200", 0, 100000, "per second",
     G3D_DESCRIBE("Most layout iterations a second; a small graph waits out the rest of each "
                  "share (0: iterations back to back)"),
     true},
    {"Layout.Thread.RestDrift", Kind::Float, "0.1", 0, 1, "of the radius",
     G3D_DESCRIBE("The layout also rests once, over a whole rest time, nine nodes in ten "
                  "moved less than this share of the graph's radius (empty: only the "
                  "threshold counts)"),
     true},
    {"Layout.Thread.RestThreshold", Kind::Float, "0.2", 0, 1000, "layout units",
     G3D_DESCRIBE("The layout rests once no node steps further than this per iteration for "
                  "the rest time (empty: it never rests)"),
     true},
    {"Layout.Thread.RestTime", Kind::Int, "1500", 0, 600000, "ms",
     G3D_DESCRIBE("How long the steps stay below the rest threshold before the layout rests"),
     true},
    {"Layout.Thread.StartSleepTime", Kind::Int, "0", 0, 3600, "s",
     G3D_DESCRIBE("Seconds a new layout waits before it starts moving nodes"), true},
    {"Layout.Thread.WorkerIdle", Kind::Bool, "0", 0, 1, "",
     G3D_DESCRIBE("The layout's worker threads run only on cores no other thread wants, so that "
                  "the view's frame workers get a core at once while the layout runs; while other "
                  "programs keep every core busy the layout then nearly stops (0: they run at the "
                  "worker niceness alone)"),
     true},
    {"Layout.Thread.WorkerNice", Kind::Int, "10", 0, 19, "",
     G3D_DESCRIBE("How much lower the layout's worker threads run than the view's, so that "
                  "drawing keeps its cores while the layout runs (0: the same priority)"),
     true},
    {"Model.DB.DbName", Kind::Text, "graph3d", 0, 0, "",
     G3D_DESCRIBE("Name of the PostgreSQL database"), true},
    {"Model.DB.HostName", Kind::Text, "", 0, 0, "",
     G3D_DESCRIBE("PostgreSQL server host; empty for no database (graphs stay local)"), false},
    {"Model.DB.Pass", Kind::Password, "", 0, 0, "",
     G3D_DESCRIBE("Password of the database user (empty: ~/.pgpass or none)"), true},
    {"Model.DB.UserName", Kind::Text, "graph3d", 0, 0, "",
     G3D_DESCRIBE("User name on the database server"), true},
    {"Mouse.DoubleClickTime", Kind::Int, "250", 0, 5000, "ms",
     G3D_DESCRIBE("Time within which a second click makes a double click"), true},
    {"Viewer.CameraManipulator.FitOnLoad", Kind::Bool, "1", 0, 1, "",
     G3D_DESCRIBE("Frame a newly opened graph and keep it in view while the layout spreads it; "
                  "the framed view becomes the home (0: the camera starts at its fixed home)"),
     true},
    {"Viewer.CameraManipulator.MaxSpeed", Kind::Float, "150", 0, 100000, "scene units",
     G3D_DESCRIBE("Flying speed of the camera; a held arrow key flies at twice this"), true},
    {"Viewer.CameraManipulator.Sensitivity", Kind::Float, "0.8", 0.1, 10, "window units",
     G3D_DESCRIBE("Size of the virtual trackball that turns the camera (smaller turns faster)"),
     true},
    {"Viewer.Display.AnimationFrameRate", Kind::Int, "30", 0, 1000, "per second",
     G3D_DESCRIBE("Frames a second for the oriented edges' animation while nothing else moves "
                  "(0: every tick)"),
     true},
    {"Viewer.Display.BackGround.B", Kind::ColourByte, "120", 0, 255, "",
     G3D_DESCRIBE("Blue component of the sky colour"), true},
    {"Viewer.Display.BackGround.G", Kind::ColourByte, "70", 0, 255, "",
     G3D_DESCRIBE("Green component of the sky colour"), true},
    {"Viewer.Display.BackGround.R", Kind::ColourByte, "40", 0, 255, "",
     G3D_DESCRIBE("Red component of the sky colour"), true},
    {"Viewer.Display.BatchedDrawPart", Kind::Int, "16384", 0, 100000000, "squares or bands",
     G3D_DESCRIBE("Where the view draws in software (Mesa's llvmpipe), hand the driver at most "
                  "this many node squares or edges of a batch per draw call, each call waiting "
                  "until the one before the previous is drawn: bounds the memory the renderer "
                  "keeps for queued drawing (0 or empty, or a graphics card: each batch in one "
                  "call)"),
     true},
    {"Viewer.Display.BatchedMinNodes", Kind::Int, "2000", 0, 100000000, "",
     G3D_DESCRIBE("Draw the node squares in batches, one drawable per texture, from this many "
                  "nodes on (0: every node its own drawable)"),
     true},
    {"Viewer.Display.InterpolationSpeed", Kind::Float, "0.1", 0, 1, "",
     G3D_DESCRIBE("Share of the remaining way a drawn node moves towards its layout position "
                  "each frame"),
     true},
    {"Viewer.Display.MovingEdgeBudget", Kind::Int, "50000", 0, 100000000, "",
     G3D_DESCRIBE("Where edges are drawn in batches, draw only about this many of them, spread "
                  "over the graph, while the view or the layout moves, and all of them once it "
                  "stands still (0: always all)"),
     true},
    {"Viewer.Display.MovingNodeBudget", Kind::Int, "100000", 0, 100000000, "",
     G3D_DESCRIBE("Where node squares are drawn in batches, draw only about this many of them, "
                  "spread over the graph, while the view or the layout moves, and all of them "
                  "once it stands still (0: always all)"),
     true},
    {"Viewer.Display.NodeDistanceScale", Kind::Float, "3", 0, 1000, "",
     G3D_DESCRIBE("Factor from layout positions to drawn positions"), true},
    {"Viewer.Display.NodesAlwaysOnTop", Kind::Bool, "0", 0, 1, "",
     G3D_DESCRIBE("Draw nodes over everything else"), true},
    {"Viewer.Display.RedrawOnDemand", Kind::Bool, "1", 0, 1, "",
     G3D_DESCRIBE("Draw the view only when the picture changes (off: every 10 ms)"), true},
    {"Viewer.Display.SelectionColor.A", Kind::ColourFloat, "1", 0, 1, "",
     G3D_DESCRIBE("Opacity of the selection colour (frame of selected nodes, selected edges)"),
     true},
    {"Viewer.Display.SelectionColor.B", Kind::ColourFloat, "1", 0, 1, "",
     G3D_DESCRIBE("Blue component of the selection colour; without any of the four components "
                  "selected elements are drawn black"),
     true},
    {"Viewer.Display.SelectionColor.G", Kind::ColourFloat, "1", 0, 1, "",
     G3D_DESCRIBE("Green component of the selection colour"), true},
    {"Viewer.Display.SelectionColor.R", Kind::ColourFloat, "1", 0, 1, "",
     G3D_DESCRIBE("Red component of the selection colour"), true},
    {"Viewer.Display.SettledAnimationFrameRate", Kind::Int, "0", 0, 1000, "per second",
     G3D_DESCRIBE("Frames a second for the oriented edges' animation once the layout has "
                  "stood still for a second (0: they hold still; empty: the animation frame "
                  "rate)"),
     true},
    {"Viewer.Display.SizeByMax", Kind::Float, "3", 0, 1000, "",
     G3D_DESCRIBE("Size of the largest node, in times its type's size, when the legend sizes "
                  "nodes by degree or an attribute"),
     true},
    {"Viewer.Display.SizeByMin", Kind::Float, "0.5", 0, 1000, "",
     G3D_DESCRIBE("Size of the smallest node, in times its type's size, when the legend sizes "
                  "nodes by degree or an attribute"),
     true},
    {"Viewer.Display.Stereoscopic", Kind::Bool, "0", 0, 1, "", G3D_DESCRIBE("Stereoscopic display"),
     true},
    {"Viewer.Display.StillEdgeBudget", Kind::Int, "300000", 0, 100000000, "",
     G3D_DESCRIBE("Where edges are drawn in batches, draw only about this many of them, spread "
                  "over the graph, also while nothing moves (0: all)"),
     true},
    {"Viewer.Display.ViewDistance", Kind::Float, "5000", 1, 10000000, "scene units",
     G3D_DESCRIBE("How far the camera sees (far plane of the view)"), true},
    {"Viewer.Labels.Attributes", Kind::Text, "label,name,title,id", 0, 0, "",
     G3D_DESCRIBE("Attributes whose value labels a node or edge, first match wins, "
                  "comma-separated (empty: the joined key:value names)"),
     true},
    {"Viewer.Labels.Font", Kind::Path, "", 0, 0, "",
     G3D_DESCRIBE("Font file of node and edge labels; empty for the built-in font"), true},
    {"Viewer.Labels.MaxShown", Kind::Int, "200", 0, 1000000, "",
     G3D_DESCRIBE("Most nodes labelled at a time, the selected ones first, then the nearest in "
                  "view (0: every node)"),
     true},
    {"Viewer.Labels.MaxShownEdges", Kind::Int, "200", 0, 1000000, "",
     G3D_DESCRIBE("Most edges labelled at a time, the selected ones first, then those whose "
                  "middle is nearest in view (0: every edge)"),
     true},
    {"Viewer.Labels.ScreenSize", Kind::Int, "15", 0, 96, "pixels",
     G3D_DESCRIBE("Height of labels on screen whatever their distance, at least 6 (0: the size "
                  "of their node)"),
     true},
    {"Viewer.Panels.Attributes", Kind::Bool, "1", 0, 1, "",
     G3D_DESCRIBE("Show the attribute panel beside the view (remembered when it is closed or "
                  "opened)"),
     true},
    {"Viewer.Panels.Legend", Kind::Bool, "1", 0, 1, "",
     G3D_DESCRIBE("Show the legend of types and colours beside the view (remembered when it is "
                  "closed or opened)"),
     true},
    {"Viewer.PickHandler.PickedEdgeDistance", Kind::Float, "120", 0, 1000000, "scene units",
     G3D_DESCRIBE("Camera distance from an edge that Alt+click centres the view on"), true},
    {"Viewer.Textures.DefaultNodeScale", Kind::Float, "5", 0, 1000, "scene units",
     G3D_DESCRIBE("Half the side of a node square of a new type; also sets the label size"), true},
    {"Viewer.Textures.Edge", Kind::Path, "img/textures/edge.png", 0, 0, "",
     G3D_DESCRIBE("Texture image of undirected edges"), true},
    {"Viewer.Textures.EdgeScale", Kind::Float, "1.5", 0, 1000, "scene units",
     G3D_DESCRIBE("Half the width of an edge band"), true},
    {"Viewer.Textures.MetaNode", Kind::Path, "img/textures/metanode.png", 0, 0, "",
     G3D_DESCRIBE("Texture image of meta nodes"), true},
    {"Viewer.Textures.Node", Kind::Path, "img/textures/node.png", 0, 0, "",
     G3D_DESCRIBE("Texture image of the nodes of a new type"), true},
    {"Viewer.Textures.OrientedEdgePrefix", Kind::Text, "img/textures/orientedEdge", 0, 0, "",
     G3D_DESCRIBE("File names of the directed-edge animation: the part before the frame number"),
     true},
    {"Viewer.Textures.OrientedEdgeSuffix", Kind::Text, ".png", 0, 0, "",
     G3D_DESCRIBE("File names of the directed-edge animation: the part after the frame number"),
     true},
};

// Kept apart from allSettings because these keys are short names and not full configuration keys;
// only findTypeSetting() and the second look-up in colourGroup() search this table. No key occurs
// in both tables, so the order in which they are searched does not matter. The entries are
// positional initialisers in the member order of Setting: key, kind, shipped value, minimum,
// maximum, unit, description, absentKeepsOriginal. A member inserted in the middle of Setting
// therefore means touching every row of both tables.
const QVector<Setting> allTypeSettings = {
    {"color.A", Kind::ColourFloat, "1", 0, 1, "", G3D_DESCRIBE("Opacity of the type's colour"),
     true},
    {"color.B", Kind::ColourFloat, "0", 0, 1, "",
     G3D_DESCRIBE("Blue component of the type's colour"), true},
    {"color.G", Kind::ColourFloat, "1", 0, 1, "",
     G3D_DESCRIBE("Green component of the type's colour"), true},
    {"color.R", Kind::ColourFloat, "1", 0, 1, "",
     G3D_DESCRIBE("Red component of the type's colour"), true},
    {"scale", Kind::Float, "5", 0, 1000, "scene units",
     G3D_DESCRIBE("Half the side of the type's node squares; also sets its label size"), true},
    {"textureFile", Kind::Path, "", 0, 0, "", G3D_DESCRIBE("Texture image of the type"), true},
};

#undef G3D_DESCRIBE

// Scans from the front and returns the address of the first match inside the table, so the caller
// must not delete it. The sort order is not used: an entry out of place is still found, but of two
// entries with the same key the second could never be reached. Switching to a binary search would
// turn the sorting into a hard requirement.
const Setting *findIn(const QVector<Setting> &table, const QString &key)
{
    for (const Setting &setting : table) {
        // The comparison is exact and case-sensitive, and reads the key as Latin-1 without
        // building a QString for each entry. Keys therefore have to stay within Latin-1; the
        // present ones are plain ASCII.
        if (key == QLatin1String(setting.key))
            return &setting;
    }
    return nullptr;
}

// Tells which kinds belong to a colour spread over several keys. colourGroup() cuts exactly one
// character off such a key, so a kind added here must also end its keys in a single channel
// letter.
bool isColour(Kind kind)
{
    return kind == Kind::ColourByte || kind == Kind::ColourFloat;
}

// Formats a limit with up to ten significant digits and no trailing zeros: 0.95 gives "0.95" and
// 100000000 gives "100000000". With the default precision of six digits the latter would come out
// as "1e+08". Limits from ten thousand million upwards would switch to the exponent form here too.
QString number(double value)
{
    return QString::number(value, 'g', 10);
}

} // namespace

// Returns the table itself and not a copy, so the addresses of its elements are the same ones that
// find() returns.
const QVector<Setting> &SettingsCatalogue::settings()
{
    return allSettings;
}

const QVector<Setting> &SettingsCatalogue::typeSettings()
{
    return allTypeSettings;
}

// Knows whole-program keys only: "Viewer.Display.BackGround.R" is found, while "color.R" gives
// null and needs findTypeSetting().
const Setting *SettingsCatalogue::find(const QString &key)
{
    return findIn(allSettings, key);
}

// Expects the bare type key, such as "scale"; a key with anything in front of it matches no entry
// and gives null.
const Setting *SettingsCatalogue::findTypeSetting(const QString &key)
{
    return findIn(allTypeSettings, key);
}

// Accepts keys of both tables and checks the kind of the entry, not the spelling of the key, so a
// key that merely ends in ".R" is not taken for a colour. Components of one colour give the same
// group, which lets a caller gather them.
QString SettingsCatalogue::colourGroup(const QString &key)
{
    const Setting *setting = find(key);
    // A key missing from the main table may still be a type setting such as "color.G".
    if (!setting)
        setting = findTypeSetting(key);
    // An unknown key and a known setting that is no colour, such as "scale", both end here with an
    // empty result; callers cannot tell the two apart.
    if (!setting || !isColour(setting->kind))
        return QString();
    // The dot stays, so appending a channel letter gives a full key again:
    // "Viewer.Display.SelectionColor.A" becomes "Viewer.Display.SelectionColor.", and adding "R"
    // names the red component. The key has matched a table entry by now, so it is not empty.
    return key.left(key.size() - 1);
}

// Uses colourGroup() as the test for a colour key. That also guards back(), which must not be
// called on an empty string: an empty key matches no entry, so its group is empty and the null
// character is returned instead.
QChar SettingsCatalogue::colourChannel(const QString &key)
{
    return colourGroup(key).isEmpty() ? QChar() : key.back();
}

// Joins the two limits and the unit for display; describe() and markdownTable() both put the
// result in brackets. The unit is translated on each call, so the text follows the language
// installed at that moment.
QString SettingsCatalogue::rangeText(const Setting &setting)
{
    const QString unit = QCoreApplication::translate("App::SettingsCatalogue", setting.unit);
    // Only both limits at 0 mean that there is no range. A lower limit of 0 alone is a real one,
    // as in 0 to 19 for Layout.Thread.WorkerNice.
    const bool ranged = setting.minimum != 0 || setting.maximum != 0;
    // Switches carry the limits 0 and 1 in the table, but these are not printed. Text and path
    // entries have both limits at 0 and leave here as well, with the unit alone, which is empty
    // for them.
    if (setting.kind == Kind::Bool || !ranged)
        return unit;
    // The escape is an en dash. Layout.Thread.FrameWaitShare, with limits 0 and 0.95 and the unit
    // "of the time", ends up as "0–0.95 of the time".
    QString text = number(setting.minimum) + QStringLiteral("\u2013") + number(setting.maximum);
    // Without this test a number that has no unit would end in a stray space.
    if (!unit.isEmpty())
        text += QLatin1Char(' ') + unit;
    return text;
}

// Translates at the time of the call and stores nothing, so a text fetched before the translator
// is installed stays English in the caller's hands.
QString SettingsCatalogue::describe(const Setting &setting)
{
    const QString text = QCoreApplication::translate("App::SettingsCatalogue", setting.description);
    const QString range = rangeText(setting);
    // Both texts go into one arg() call, which fills the places in a single pass. With two chained
    // calls, a "%1" or "%2" occurring in a translated description would be replaced as well.
    return range.isEmpty() ? text : QStringLiteral("%1 (%2)").arg(text, range);
}

// Built on readInt(), so only numbers can switch a setting on: "1", "2" and "-1" read as on, while
// "true" and "yes" do not convert, become 0 and read as off.
bool SettingsCatalogue::readBool(const QString &key)
{
    return readInt(key) != 0;
}

// No success flag is requested, because toInt() already returns 0 for text that is not a whole
// number or does not fit an int: "1.5" and "12ms" both give 0. A caller therefore cannot tell a
// bad value from a stored 0. With base 10 fixed, "010" is ten and "0x10" gives 0.
int SettingsCatalogue::readInt(const QString &key)
{
    return ConfigStore::getInstance()->getValue(key).toInt(nullptr, 10);
}

// Leaves the conversion to toFiniteFloat(); plain QString::toFloat() would also accept texts such
// as "nan" and "inf". The setting's limits are not checked, so
// Viewer.CameraManipulator.Sensitivity can come back below its minimum of 0.1.
float SettingsCatalogue::readFloat(const QString &key)
{
    return toFiniteFloat(ConfigStore::getInstance()->getValue(key));
}

// Passes the stored text on without trimming it here, and without resolving a path or testing that
// the file exists.
QString SettingsCatalogue::readText(const QString &key)
{
    return ConfigStore::getInstance()->getValue(key);
}

// Gives the fixed English wording for the kind column of markdownTable(). A name must not contain
// a vertical bar, which would split the table cell.
QString SettingsCatalogue::kindName(Kind kind)
{
    // There is no default branch, so a compiler that warns about unhandled enumerators points here
    // when a kind is added.
    switch (kind) {
    case Kind::Bool:
        return QStringLiteral("switch (0/1)");
    case Kind::Int:
        return QStringLiteral("whole number");
    case Kind::Float:
        return QStringLiteral("number");
    case Kind::ColourByte:
        return QStringLiteral("colour component 0\u2013255");
    case Kind::ColourFloat:
        return QStringLiteral("colour component 0\u20131");
    case Kind::Text:
        return QStringLiteral("text");
    case Kind::Path:
        return QStringLiteral("file");
    case Kind::Password:
        return QStringLiteral("password");
    }
    // Reached only by a value that matches none of the enumerators, for instance one made by a
    // cast.
    return QString();
}

// Writes one row for each entry of allSettings, in table order, so the rows are sorted just as the
// table is. Type settings are not included. Nothing is escaped: a vertical bar or line break in a
// description or shipped value would break its row.
QString SettingsCatalogue::markdownTable()
{
    QString table = QStringLiteral("| key | kind | shipped | meaning |\n|---|---|---|---|\n");
    for (const Setting &setting : allSettings) {
        // Takes the description as written instead of calling describe(), which would translate
        // it. It is decoded as UTF-8 because some descriptions contain characters beyond ASCII,
        // such as the dash in "Barnes–Hut".
        QString meaning = QString::fromUtf8(setting.description);
        const QString range = rangeText(setting);
        // Colour components are skipped because kindName() already states their range, 0–255 or
        // 0–1, in the kind column.
        if (!range.isEmpty() && !isColour(setting.kind))
            meaning += QStringLiteral(" (%1)").arg(range);
        // Marks entries whose absence does not bring back the original behaviour,
        // Model.DB.HostName for instance.
        if (!setting.absentKeepsOriginal)
            meaning += QStringLiteral("; new behaviour, also when absent");
        const QString shipped = QString::fromUtf8(setting.shipped);
        // The four cells are filled in a single pass, so a percent sign in a value is left alone.
        // For Layout.Thread.WorkerNice they are the key, "whole number", 10, and the description
        // followed by "(0–19)". An empty shipped value is spelled out as "(empty)", since a pair
        // of backticks with nothing between them does not form a code span in Markdown.
        table += QStringLiteral("| `%1` | %2 | %3 | %4 |\n")
                     .arg(QString::fromLatin1(setting.key), kindName(setting.kind),
                          shipped.isEmpty() ? QStringLiteral("(empty)")
                                            : QStringLiteral("`%1`").arg(shipped),
                          meaning);
    }
    return table;
}

} // namespace App
