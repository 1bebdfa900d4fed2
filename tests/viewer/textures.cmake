g3d_add_test(test_textures SOURCES TextureLibraryTest.cpp LIBS g3d_textures g3d_config Qt6::Gui
             LABELS unit)
