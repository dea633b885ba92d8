# The editor window sits below the subsystems built on it: no header under src/editor includes one of
# sync/, export/, print/, dialing/ or import/, so that what compiles the editor does not compile them.
# Of the editor's sources only its Printing and Export topic files reach into print/ and export/; the
# synchronisation's and dialing's topic files live in their own folders and include the editor.
#
#   cmake -DSOURCE_DIR=<repository>/src -P check_editor_includes.cmake

if(NOT SOURCE_DIR OR NOT IS_DIRECTORY "${SOURCE_DIR}/editor")
    message(FATAL_ERROR "SOURCE_DIR must name the source folder holding editor/")
endif()

set(upper "(sync|export|print|dialing|import)/")
set(include_line "^[ \t]*#[ \t]*include[ \t]*[<\"](\\.\\./)*${upper}")
# The sources allowed to include them, and the one folder each may include.
set(allowed_EditorWindowController+Printing.cpp "print/")
set(allowed_EditorWindowController+Export.cpp "export/")

file(GLOB_RECURSE files "${SOURCE_DIR}/editor/*.h" "${SOURCE_DIR}/editor/*.hpp" "${SOURCE_DIR}/editor/*.cpp")
list(LENGTH files count)
if(count EQUAL 0)
    message(FATAL_ERROR "No file found under ${SOURCE_DIR}/editor")
endif()
set(faults "")
foreach(file IN LISTS files)
    file(STRINGS "${file}" lines REGEX "${include_line}")
    get_filename_component(name "${file}" NAME)
    file(RELATIVE_PATH shown "${SOURCE_DIR}/.." "${file}")
    foreach(line IN LISTS lines)
        string(REGEX MATCH "${upper}" folder "${line}")
        if(name MATCHES "\\.cpp$" AND DEFINED "allowed_${name}" AND folder STREQUAL "${allowed_${name}}")
            continue()
        endif()
        string(STRIP "${line}" line)
        string(APPEND faults "\n  ${shown}: ${line}")
    endforeach()
endforeach()

if(faults)
    message(FATAL_ERROR "The editor includes a subsystem built on top of it:${faults}")
endif()
message(STATUS "${count} files under src/editor checked")
