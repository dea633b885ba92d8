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
