# The widgets and windows of the user interface. Everything that hosts an OpenGL widget runs
# under X (label gui); the tree model needs no display.
g3d_add_test(test_qosg_treemodel SOURCES ${CMAKE_CURRENT_LIST_DIR}/TreeModelTest.cpp
             LIBS g3d_everything LABELS unit)
g3d_add_test(test_qosg_widgets
             SOURCES ${CMAKE_CURRENT_LIST_DIR}/AdapterWidgetTest.cpp
                     ${CMAKE_CURRENT_LIST_DIR}/ColorPickerTest.cpp
                     ${CMAKE_CURRENT_LIST_DIR}/ViewerQTTest.cpp
                     ${CMAKE_CURRENT_LIST_DIR}/ViewerThreadsTest.cpp
                     ${CMAKE_CURRENT_LIST_DIR}/RedrawOnDemandTest.cpp
             LIBS g3d_everything g3d_randomgraph Qt6::Test LABELS gui)
# The adapter and viewer cases of that program on a screen scaled by two: viewport, event
# coordinates and the graphics window (which the rubber band and picking measure against) all
# in device pixels.
if(TARGET test_qosg_widgets)
    g3d_test_run(test_qosg_hidpi test_qosg_widgets
                 ARGS --gtest_filter=AdapterWidgetTest.*:*AdapterKeyTest.*:ViewerQTTest.*
                 LABELS gui PROPERTIES ENVIRONMENT_MODIFICATION "QT_SCALE_FACTOR=set:2")
endif()
# Pictures of the view rendered off screen, larger than the view.
g3d_add_test(test_qosg_export SOURCES ${CMAKE_CURRENT_LIST_DIR}/ImageExporterTest.cpp
             LIBS g3d_everything Qt6::Test LABELS gui)
# The options dialog holds no OpenGL widget of its own (the viewer is not given).
g3d_add_test(test_qosg_options SOURCES ${CMAKE_CURRENT_LIST_DIR}/OptionsWindowTest.cpp
                                       ${CMAKE_CURRENT_LIST_DIR}/OptionsEditorsTest.cpp
             LIBS g3d_everything Qt6::Test LABELS unit)
# The main window inside the real application core, under X.
g3d_add_test(test_qosg_window SOURCES ${CMAKE_CURRENT_LIST_DIR}/CoreWindowTest.cpp
             LIBS g3d_everything Qt6::Test LABELS gui)
# Cancel at every stage of a load, inside its own application core.
g3d_add_test(test_qosg_loadcancel SOURCES ${CMAKE_CURRENT_LIST_DIR}/LoadCancelTest.cpp
             LIBS g3d_everything Qt6::Test LABELS gui)
# Tool tips, shortcuts, Open Recent, drops, title and status bar of the main window, inside
# its own application core.
g3d_add_test(test_qosg_conventions SOURCES ${CMAKE_CURRENT_LIST_DIR}/MainWindowConventionsTest.cpp
             LIBS g3d_everything Qt6::Test LABELS gui)
# Save to Database and Open from Database against a throw-away server of their own.
g3d_add_test(test_qosg_database
             SOURCES ${CMAKE_CURRENT_LIST_DIR}/DatabaseActionsTest.cpp
                     ${CMAKE_SOURCE_DIR}/tests/model/TestDatabase.cpp
             LIBS g3d_everything Qt6::Sql LABELS db PROPERTIES FIXTURES_REQUIRED pg_qosg)
if(TARGET test_qosg_database AND COMMAND pg_fixture)
    set(pg_script ${CMAKE_SOURCE_DIR}/tests/model/pg_cluster.sh)
    set(pg_schema ${CMAKE_SOURCE_DIR}/sql/schema.sql)
    pg_fixture(pg_qosg test_qosg_database)
endif()
# The English texts everywhere with "App.Language" = en, the original texts without it.
g3d_add_test(test_qosg_language SOURCES ${CMAKE_CURRENT_LIST_DIR}/LanguageTest.cpp
             LIBS g3d_everything Qt6::Test Qt6::Xml LABELS gui)
# Search, legend, neighbourhood and hover tips inside the real application core, under X.
g3d_add_test(test_qosg_find SOURCES ${CMAKE_CURRENT_LIST_DIR}/FindAndLegendTest.cpp
             LIBS g3d_everything Qt6::Test LABELS gui)
