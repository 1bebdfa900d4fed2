g3d_add_test(test_camera_manipulator SOURCES CameraManipulatorTest.cpp LIBS g3d_viewer LABELS unit)
# Picking runs headless: the polytope intersector needs no GL context, only a camera with a
# viewport, projection and view.
g3d_add_test(test_pick_handler SOURCES PickHandlerTest.cpp LIBS g3d_everything LABELS unit)
