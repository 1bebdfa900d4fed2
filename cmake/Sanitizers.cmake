if(G3D_SANITIZE STREQUAL "address")
    add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer
                        -fno-sanitize-recover=undefined)
    add_link_options(-fsanitize=address,undefined)
elseif(G3D_SANITIZE STREQUAL "thread")
    add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
    add_link_options(-fsanitize=thread)
elseif(NOT G3D_SANITIZE STREQUAL "")
    message(FATAL_ERROR "G3D_SANITIZE must be empty, address or thread")
endif()

if(NOT G3D_SANITIZE STREQUAL "")
    # A sanitizer report needs file and line of each frame, which line tables give; full debug
    # information (types, locals) made these trees' compiles and links much slower.
    add_compile_options(-g1)
    # The libraries at -O1, the level the sanitizers' documentation names for checked builds:
    # it compiles a quarter to a third faster than -O2. Sources that ask for their own level
    # (the layout kernels) keep it.
    foreach(config RELWITHDEBINFO RELEASE)
        string(REGEX REPLACE "(^| )-O[23s]( |$)" "\\1-O1\\2" CMAKE_CXX_FLAGS_${config}
               "${CMAKE_CXX_FLAGS_${config}}")
    endforeach()
endif()
