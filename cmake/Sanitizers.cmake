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
endif()
