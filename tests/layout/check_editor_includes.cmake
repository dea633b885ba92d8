# The folders' one-way dependencies, read from the sources:
#
#   shared ← datafile ← print, export, import ← editor ← sync, dialing ← app
#
# No folder includes one above it on that line: import includes neither editor/ nor app/, print no editor/,
# the editor no app/, and so on; the panes (plug-ins) include only the kit in shared/, which may be included
# anywhere. Nor does a file of the editor reach print/, export/ or import/, so that what compiles the
# editor does not compile them: only its Printing, Export and Import topic files reach into print/, export/
# and import/, for the interfaces those declare of the window.
#
# Every #include is resolved as the compiler would ("X.h" beside the including file first, then along the
# include path; "../app/X.h" and <app/X.h> alike), and a header of another folder counts with its own
# includes, followed to the end.
#
#   cmake -DSOURCE_DIR=<repository>/src [-DINCLUDE_DIRS=<dir>[|<dir>...]] -P check_editor_includes.cmake
#
# INCLUDE_DIRS is the include path ("|" between folders); by default the project's own: the source
# folder and its shared/ folder.

cmake_minimum_required(VERSION 3.25)

if(NOT SOURCE_DIR OR NOT IS_DIRECTORY "${SOURCE_DIR}")
    message(FATAL_ERROR "SOURCE_DIR must name a source folder")
endif()
get_filename_component(SOURCE_DIR "${SOURCE_DIR}" ABSOLUTE)
if(INCLUDE_DIRS)
    string(REPLACE "|" ";" include_dirs "${INCLUDE_DIRS}")
else()
    set(include_dirs "${SOURCE_DIR}" "${SOURCE_DIR}/shared")
endif()

# The folders each folder must not reach.
set(forbidden_shared datafile print export import editor sync dialing app panes)
set(forbidden_datafile print export import editor sync dialing app)
set(forbidden_print editor sync dialing app)
set(forbidden_export editor sync dialing app)
set(forbidden_import editor sync dialing app)
set(forbidden_editor sync dialing app print export import)
set(forbidden_sync app)
set(forbidden_dialing app)
set(forbidden_panes datafile print export import editor sync dialing app)
# The editor's files that may reach one of those folders, and the one folder each may reach.
set(allowed_editor/EditorWindowController+Printing.cpp print)
set(allowed_editor/EditorWindowController+Export.cpp export)
set(allowed_editor/EditorWindowController+Import.cpp import)

get_filename_component(root_name "${SOURCE_DIR}" NAME)
file(GLOB_RECURSE files RELATIVE "${SOURCE_DIR}" "${SOURCE_DIR}/*.h" "${SOURCE_DIR}/*.hpp" "${SOURCE_DIR}/*.cpp")
list(LENGTH files count)
if(count EQUAL 0)
    message(FATAL_ERROR "No source file found under ${SOURCE_DIR}")
endif()

# Each file's includes that name a file of the source folder, as paths relative to it.
set(include_line "^[ \t]*#[ \t]*include[ \t]*[<\"][^>\"]+[>\"]")
foreach(file IN LISTS files)
    set(resolved "")
    file(STRINGS "${SOURCE_DIR}/${file}" lines REGEX "${include_line}")
    get_filename_component(here "${SOURCE_DIR}/${file}" DIRECTORY)
    foreach(line IN LISTS lines)
        string(REGEX MATCH "[<\"][^>\"]+" named "${line}")
        string(SUBSTRING "${named}" 0 1 quote)
        string(SUBSTRING "${named}" 1 -1 named)
        set(search ${include_dirs})
        if(quote STREQUAL "\"")
            list(PREPEND search "${here}")
        endif()
        foreach(dir IN LISTS search)
            get_filename_component(candidate "${dir}/${named}" ABSOLUTE)
            if(EXISTS "${candidate}" AND NOT IS_DIRECTORY "${candidate}")
                file(RELATIVE_PATH relative "${SOURCE_DIR}" "${candidate}")
                if(NOT relative MATCHES "^\\.\\./")
                    list(APPEND resolved "${relative}")
                endif()
                break()
            endif()
        endforeach()
    endforeach()
    set("includes_${file}" ${resolved})
endforeach()

# Every header `file` reaches through headers of folders other than `folder`, in `reach_result`, each as
# "header<chain>", the chain naming the headers in between, each header once per `visited`: a file's own
# includes first, then what those reach.
function(reach file folder chain)
    set(found "")
    set(next "")
    foreach(header IN LISTS "includes_${file}")
        if(NOT header IN_LIST visited)
            list(APPEND visited "${header}")
            list(APPEND found "${header}<${chain}")
            list(APPEND next "${header}")
        endif()
    endforeach()
    foreach(header IN LISTS next)
        string(REGEX MATCH "^[^/]+" header_folder "${header}")
        if(NOT header_folder STREQUAL folder)
            reach("${header}" "${folder}" "${chain} > ${header}")
            list(APPEND found ${reach_result})
        endif()
    endforeach()
    set(visited "${visited}" PARENT_SCOPE)
    set(reach_result "${found}" PARENT_SCOPE)
endfunction()

set(faults "")
set(checked 0)
foreach(file IN LISTS files)
    string(REGEX MATCH "^[^/]+" folder "${file}")
    if(NOT DEFINED "forbidden_${folder}")
        continue()
    endif()
    math(EXPR checked "${checked} + 1")
    set(visited "")
    reach("${file}" "${folder}" "")
    foreach(entry IN LISTS reach_result)
        string(REGEX MATCH "^[^<]*" header "${entry}")
        string(REGEX REPLACE "^[^<]*<" "" chain "${entry}")
        string(REGEX MATCH "^[^/]+" header_folder "${header}")
        if(NOT header_folder IN_LIST "forbidden_${folder}")
            continue()
        endif()
        if(header_folder STREQUAL "${allowed_${file}}")
            continue()
        endif()
        # What a forbidden header reaches in turn is its own folder's to answer for.
        string(REPLACE " > " ";" between "${chain}")
        set(through_forbidden FALSE)
        foreach(step IN LISTS between)
            string(REGEX MATCH "^[^/]+" step_folder "${step}")
            if(step_folder IN_LIST "forbidden_${folder}" AND NOT step_folder STREQUAL "${allowed_${file}}")
                set(through_forbidden TRUE)
            endif()
        endforeach()
        if(through_forbidden)
            continue()
        endif()
        string(APPEND faults "\n  ${root_name}/${file}${chain} > ${header}")
    endforeach()
endforeach()

if(faults)
    message(FATAL_ERROR "Includes point up the folders' dependencies:${faults}")
endif()
message(STATUS "${checked} files checked of ${count} under ${root_name}")
