g3d_add_test(test_camera_manipulator SOURCES CameraManipulatorTest.cpp LIBS g3d_everything LABELS unit)
# Picking runs headless: the polytope intersector needs no GL context, only a camera with a
# viewport, projection and view.
g3d_add_test(test_pick_handler SOURCES PickHandlerTest.cpp LIBS g3d_everything LABELS unit)
# The same picking cases with every node group drawn in batches.
if(TARGET test_pick_handler)
    g3d_test_run(test_pick_handler_batched test_pick_handler LABELS unit
                 PROPERTIES ENVIRONMENT_MODIFICATION "G3D_TEST_BATCHED_MIN_NODES=set:1")
endif()
