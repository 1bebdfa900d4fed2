#pragma once

#include "qosg/TreeModelItem.h"

#include <QDialog>
#include <QModelIndex>
#include <QString>

class QDialogButtonBox;
class QLabel;
class QPushButton;
class QStandardItemModel;
class QTreeView;

#include <functional>

namespace Data {
class Graph;
} // namespace Data

namespace Layout {
class LayoutThread;
} // namespace Layout

namespace Vwr {
class GraphScene;
} // namespace Vwr

namespace QOSG {

class TreeModel;
class ViewerQT;

// "Config Dialog" (in English "Options"): every setting of the store in a tree grouped by the
// dotted key prefixes, plus a "Node Types" branch for the active graph's types; a clicked
// group's settings are edited in an Attribute/Value/Description table, each value with an
// editor fit for its kind (SettingEditorDelegate). Apply writes the store, the file and the
// types and makes the viewer and the scene re-read their settings while the layout is held
// paused; OK applies and closes; Cancel or closing with edits not applied asks whether to
// apply or discard them.
class OptionsWindow : public QDialog
{
    Q_OBJECT

public:
    // Both may be null (nothing is reloaded then).
    OptionsWindow(Vwr::GraphScene *scene, ViewerQT *viewerWidget);
    ~OptionsWindow() override;

    // The full key whose value is masked on screen and on standard output.
    static const char *const passwordKey;
    // What standard output shows in place of the password.
    static const char *const passwordMask;

    // The layout thread Apply holds still when no application core runs (tests and
    // headless programs); the core's current thread always wins. Not owned.
    static void setFallbackLayoutThread(Layout::LayoutThread *thread);

    // Called by Apply while the settings are re-applied, between pausing the layout and
    // resuming it; lets tests check the layout really stood still then. Empty by default.
    static void setReapplyObserver(std::function<void()> observer);

    QTreeView *getTreeView() const { return treeView; }
    QTreeView *getAttributeView() const { return attributeView; }
    QStandardItemModel *getAttributeModel() const { return attributeModel; }
    TreeModel *getTreeModel() const { return treeModel; }
    QPushButton *getApplyButton() const { return applyButton; }
    QDialogButtonBox *getButtonBox() const { return buttonBox; }
    // Whether values were edited since the dialog opened or since the last Apply.
    bool hasUnappliedEdits() const;

public slots:
    void itemClicked(QModelIndex index);
    void commitChanges();
    // OK: applies edits not yet applied, then closes.
    void accept() override;
    // Cancel (and Escape): asks first when edits were not applied.
    void reject() override;

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void showPairs(const TreeModelItem::Pairs &pairs, const QString &groupKey, bool typeItem);
    // With edits not applied, asks whether to apply or discard them (or to stay); returns
    // whether the dialog may close.
    bool confirmDiscard();
    TreeModelItem::Pairs pairsFromTable() const;
    void writeConfigValues(const TreeModelItem *item, const QString &prefix);
    void writePairs(const QString &prefix, const TreeModelItem::Pairs &pairs);
    void applyNodeTypeSettings(const TreeModelItem *branch, Data::Graph *graph);
    // Tells the user that the file was not written, why, and that the old one is kept.
    void reportSaveFailure(const QString &why);
    // The dotted key prefix of an item's settings ("" for the root and type items).
    static QString groupKey(const TreeModelItem *item);
    static std::function<void()> &reapplyObserver();

    QTreeView *attributeView = nullptr;
    TreeModel *treeModel = nullptr;
    QStandardItemModel *attributeModel = nullptr;
    TreeModelItem *currentItem = nullptr;
    QPushButton *applyButton = nullptr;
    Vwr::GraphScene *scene = nullptr;
    ViewerQT *viewerWidget = nullptr;
    QTreeView *treeView = nullptr;
    QDialogButtonBox *buttonBox = nullptr;
    // Says that type edits apply to this graph; shown with a type's settings.
    QLabel *typeNote = nullptr;
    bool dirty = false;
    // The graph whose types the "Node Types" branch shows; null without a branch.
    Data::Graph *typesGraph = nullptr;
};

} // namespace QOSG
