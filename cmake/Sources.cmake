# g3d_sources(<out> <file>...) keeps the listed files that exist, so a folder's list can name
# a class before its source is written.
function(g3d_sources out)
    set(found)
    foreach(f IN LISTS ARGN)
        if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${f})
            list(APPEND found ${f})
        endif()
    endforeach()
    set(${out} ${found} PARENT_SCOPE)
endfunction()
