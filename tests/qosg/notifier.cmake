# Progress dialog and message boxes; plain widgets, no OpenGL, so the offscreen platform does.
g3d_add_test(test_notifier SOURCES ${CMAKE_CURRENT_LIST_DIR}/NotifierTest.cpp
             LIBS g3d_notifier LABELS unit)
