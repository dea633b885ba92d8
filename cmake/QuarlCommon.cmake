# Compile settings shared by every target of the project.
add_library(quarl_common INTERFACE)
target_compile_definitions(quarl_common INTERFACE
    QT_NO_CAST_FROM_ASCII
    QT_NO_URL_CAST_FROM_STRING
    QT_NO_NARROWING_CONVERSIONS_IN_CONNECT
    QT_DISABLE_DEPRECATED_UP_TO=0x060000)
target_compile_options(quarl_common INTERFACE
    -Wall -Wextra -Wpedantic -Wno-unused-parameter -Werror)
target_include_directories(quarl_common INTERFACE
    ${PROJECT_SOURCE_DIR}/src
    ${PROJECT_SOURCE_DIR}/src/shared)

# Collects the sources of one folder (not recursive) for a target.
function(quarl_glob_sources out)
    set(result)
    foreach(dir IN LISTS ARGN)
        file(GLOB found CONFIGURE_DEPENDS
            ${dir}/*.cpp ${dir}/*.h ${dir}/*.ui)
        list(APPEND result ${found})
    endforeach()
    set(${out} ${result} PARENT_SCOPE)
endfunction()

# Reruns moc when the globbed list of a target's files changes: AUTOMOC alone misses a header added to
# an existing build tree. The list file is rewritten only when its content changes.
function(quarl_autogen_tracks_sources target)
    get_target_property(files ${target} SOURCES)
    list(SORT files)
    string(REPLACE ";" "\n" content "${files}")
    set(list_file ${CMAKE_CURRENT_BINARY_DIR}/${target}_files.txt)
    file(CONFIGURE OUTPUT ${list_file} CONTENT "${content}\n")
    set_property(TARGET ${target} APPEND PROPERTY AUTOGEN_TARGET_DEPENDS ${list_file})
endfunction()

# Where a program, library or pane of the bundle finds the bundle's own libraries: `origin`, relative to
# its own folder, the same in the build tree as once installed. Only that path: CMake's own build-tree
# path names the build folder, and pads it with empty entries (for an install to rewrite it in place),
# which make the dynamic loader look for every library in the current folder too.
function(quarl_bundle_rpath target origin)
    set_target_properties(${target} PROPERTIES BUILD_WITH_INSTALL_RPATH ON INSTALL_RPATH "${origin}")
endfunction()
