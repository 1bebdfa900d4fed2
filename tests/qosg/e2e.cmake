# The real program on an X server of its own, driven like a user: load, look, click, quit.
# Needs Xvfb, ImageMagick's import and the XTest library at run time.
if(TARGET graph3d)
    g3d_add_test(test_qosg_e2e SOURCES ${CMAKE_CURRENT_LIST_DIR}/EndToEndTest.cpp
                 LIBS Qt6::Gui ${CMAKE_DL_LIBS} LABELS gui)
    if(TARGET test_qosg_e2e)
        target_compile_definitions(test_qosg_e2e PRIVATE
            G3D_GRAPH3D_EXECUTABLE="$<TARGET_FILE:graph3d>")
        add_dependencies(test_qosg_e2e graph3d)
    endif()
endif()
