g3d_add_test(test_sky SOURCES SkyTest.cpp LIBS g3d_viewer LABELS unit)
g3d_add_test(test_scene
    SOURCES NodeGroupTest.cpp EdgeGroupTest.cpp GraphSceneTest.cpp FrameCullTest.cpp
            NodeLabelBudgetTest.cpp EdgeLabelBudgetTest.cpp PickRectangleTest.cpp
    LIBS g3d_viewer g3d_data
    LABELS unit)
g3d_add_test(test_scene_render SOURCES RenderTest.cpp LIBS g3d_viewer g3d_data LABELS gui)
g3d_add_test(test_scene_parallel SOURCES ParallelFrameTest.cpp LIBS g3d_viewer g3d_data
    LABELS unit thread)
# The scene's views, its search and its colour mapping need no display (the view state's
# library object brings the picking along, which reaches the application core).
g3d_add_test(test_scene_views
    SOURCES AttributeMappingTest.cpp GraphSearchTest.cpp ViewStateTest.cpp
    LIBS g3d_everything
    LABELS unit)
