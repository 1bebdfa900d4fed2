g3d_add_test(test_camera_manipulator SOURCES CameraManipulatorTest.cpp LIBS g3d_viewer LABELS unit)
# Picking runs headless: the polytope intersector needs no GL context, only a camera with a
# viewport, projection and view.
g3d_add_test(test_pick_handler SOURCES PickHandlerTest.cpp LIBS g3d_everything LABELS unit)
# The same picking cases with every node group drawn in batches.
if(TARGET test_pick_handler)
    get_test_property(test_pick_handler ENVIRONMENT pick_env)
    add_test(NAME test_pick_handler_batched COMMAND test_pick_handler
             WORKING_DIRECTORY ${CMAKE_BINARY_DIR}/testrun/test_pick_handler)
    set_tests_properties(test_pick_handler_batched PROPERTIES LABELS unit TIMEOUT 600
                         ENVIRONMENT "${pick_env};G3D_TEST_BATCHED_MIN_NODES=1")
endif()
