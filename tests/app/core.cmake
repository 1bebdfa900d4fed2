# The application core inside a test process: getInstance before start-up and while the event
# loop runs inside the constructor. The main window becomes an OpenGL window, hence gui.
g3d_add_test(test_runtime SOURCES ${CMAKE_CURRENT_LIST_DIR}/RuntimeTest.cpp
             ${CMAKE_CURRENT_LIST_DIR}/CommandLineTest.cpp
             LIBS g3d_everything LABELS gui)

# Closing the main window ends the event loop whatever else is open; one runtime per process.
g3d_add_test(test_runtime_shutdown SOURCES ${CMAKE_CURRENT_LIST_DIR}/ShutdownTest.cpp
             LIBS g3d_everything LABELS gui)

# The real executable: its quit message and exit code.
if(TARGET graph3d)
    g3d_add_test(test_graph3d_exit SOURCES ${CMAKE_CURRENT_LIST_DIR}/ExecutableTest.cpp
                 LIBS Qt6::Core LABELS gui)
endif()
if(TARGET test_graph3d_exit)
    target_compile_definitions(test_graph3d_exit PRIVATE G3D_EXECUTABLE="$<TARGET_FILE:graph3d>")
    add_dependencies(test_graph3d_exit graph3d)
endif()
# --screenshot on the real executable: the pictures it writes of a few shapes, and its
# failures. Needs the X display of the gui tests.
if(TARGET graph3d)
    g3d_add_test(test_graph3d_screenshot SOURCES ${CMAKE_CURRENT_LIST_DIR}/ScreenshotTest.cpp
                 LIBS Qt6::Gui LABELS gui)
endif()
if(TARGET test_graph3d_screenshot)
    target_compile_definitions(test_graph3d_screenshot PRIVATE
        G3D_EXECUTABLE="$<TARGET_FILE:graph3d>")
    add_dependencies(test_graph3d_screenshot graph3d)
endif()
