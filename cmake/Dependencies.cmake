find_package(Qt6 6.2 REQUIRED COMPONENTS Core Gui Widgets OpenGL OpenGLWidgets Xml Network Sql Test)
find_package(OpenSceneGraph 3.6 REQUIRED COMPONENTS osgDB osgGA osgUtil osgText osgViewer)
find_package(OpenGL REQUIRED)
find_package(Threads REQUIRED)
find_package(PostgreSQL REQUIRED)

# OpenSceneGraph's find module sets variables only; wrap them in one target.
add_library(g3d_osg INTERFACE)
target_include_directories(g3d_osg SYSTEM INTERFACE ${OPENSCENEGRAPH_INCLUDE_DIRS})
target_link_libraries(g3d_osg INTERFACE ${OPENSCENEGRAPH_LIBRARIES} OpenGL::GL Threads::Threads)

# libnoise ships neither a CMake config nor a pkg-config file.
find_path(NOISE_INCLUDE_DIR libnoise/noise.h REQUIRED)
find_library(NOISE_LIBRARY noise REQUIRED)
add_library(g3d_noise INTERFACE)
target_include_directories(g3d_noise SYSTEM INTERFACE ${NOISE_INCLUDE_DIR})
target_link_libraries(g3d_noise INTERFACE ${NOISE_LIBRARY})
