# The program, the libraries of Contents/lib and the panes find the bundle's libraries relative to
# themselves only: every entry of their run path starts with $ORIGIN. An absolute path would tie them to
# the build folder, and an empty entry (CMake's padding of a build-tree path) makes the dynamic loader
# look for every library in the current folder, where any file of that name would be loaded.
#
#   cmake "-DFILES=<binary>|<binary>..." -P check_runpath.cmake

cmake_minimum_required(VERSION 3.25)
if(NOT FILES)
    message(FATAL_ERROR "FILES must name the binaries to check, separated by |")
endif()
string(REPLACE "|" ";" files "${FILES}")
set(faults "")
foreach(file IN LISTS files)
    execute_process(COMMAND readelf -d -W "${file}" OUTPUT_VARIABLE dynamic RESULT_VARIABLE failed)
    if(failed)
        string(APPEND faults "\n  ${file}: readelf failed")
        continue()
    endif()
    string(REGEX MATCHALL "\\((RUNPATH|RPATH)\\)[^\n]*\\[[^]\n]*\\]" paths "${dynamic}")
    foreach(path IN LISTS paths)
        string(REGEX REPLACE ".*\\[(.*)\\]$" "\\1" value "${path}")
        # Split on ":" keeping empty entries, which list(...) would drop.
        string(REPLACE ":" ";<>" entries "<>${value}")
        foreach(entry IN LISTS entries)
            string(REPLACE "<>" "" entry "${entry}")
            if(NOT entry MATCHES "^\\$ORIGIN(/|$)")
                get_filename_component(name "${file}" NAME)
                string(APPEND faults "\n  ${name}: \"${entry}\" in ${value}")
            endif()
        endforeach()
    endforeach()
endforeach()
if(faults)
    message(FATAL_ERROR "Run path entries not relative to the binary:${faults}")
endif()
