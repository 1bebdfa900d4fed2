#pragma once

// The heavy headers nearly every test program reads (GoogleTest, Qt's core and widgets,
// OpenSceneGraph's scene graph and viewer, the standard library), compiled once per build
// tree and reused by every test program. Only headers whose content does not depend on which
// Qt modules a program links belong here (QtTest does, so it stays out).

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QTimer>
#include <QVector>
#include <QWidget>

#include <osg/Geode>
#include <osg/Geometry>
#include <osg/Group>
#include <osgGA/GUIEventHandler>
#include <osgText/FadeText>
#include <osgUtil/PolytopeIntersector>
#include <osgViewer/Viewer>

#include <algorithm>
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>
