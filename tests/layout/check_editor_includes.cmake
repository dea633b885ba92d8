# The editor window sits below the subsystems built on it: no header under src/editor includes one of
# sync/, export/, print/, dialing/ or import/, so that what compiles the editor does not compile them.
#
#   cmake -DSOURCE_DIR=<repository>/src -P check_editor_includes.cmake

if(NOT SOURCE_DIR OR NOT IS_DIRECTORY "${SOURCE_DIR}/editor")
    message(FATAL_ERROR "SOURCE_DIR must name the source folder holding editor/")
endif()

set(upper "(sync|export|print|dialing|import)/")
set(include_line "^[ \t]*#[ \t]*include[ \t]*[<\"](\\.\\./)*${upper}")

file(GLOB_RECURSE files "${SOURCE_DIR}/editor/*.h" "${SOURCE_DIR}/editor/*.hpp")
list(LENGTH files count)
if(count EQUAL 0)
    message(FATAL_ERROR "No header found under ${SOURCE_DIR}/editor")
endif()
set(faults "")
foreach(file IN LISTS files)
    file(STRINGS "${file}" lines REGEX "${include_line}")
    file(RELATIVE_PATH shown "${SOURCE_DIR}/.." "${file}")
    foreach(line IN LISTS lines)
        string(STRIP "${line}" line)
        string(APPEND faults "\n  ${shown}: ${line}")
    endforeach()
endforeach()

if(faults)
    message(FATAL_ERROR "A header of the editor includes a subsystem built on top of it:${faults}")
endif()
message(STATUS "${count} headers under src/editor checked")
