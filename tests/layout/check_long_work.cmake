# Long work on the main thread lets events through in one place only, the progress pump
# (src/shared/controllers/HXProgressPump), which holds the rule of what may run meanwhile. No other
# source under src/ delivers events itself (processEvents) or runs an event loop of its own to wait
# (a QEventLoop); a worker thread's own loop is allowed where it is named below. Modal panels and
# message boxes run their loops through their own exec() and are not looked at.
#
#   cmake -DSOURCE_DIR=<repository>/src -P check_long_work.cmake

if(NOT SOURCE_DIR OR NOT IS_DIRECTORY "${SOURCE_DIR}/shared/controllers")
    message(FATAL_ERROR "SOURCE_DIR must name the source folder holding shared/controllers/")
endif()

cmake_minimum_required(VERSION 3.25)

# The pump itself.
set(allowed
    "shared/controllers/HXProgressPump.h"
    "shared/controllers/HXProgressPump.cpp"
    # The software-update check's request waits on the check's own thread.
    "shared/controllers/HXUpdateController.cpp")

# A call of processEvents, or a QEventLoop named for anything but its flags (QEventLoop::…).
set(pumping "processEvents|QEventLoop([^:]|$)")
set(comment "^[ \t]*(//|/?\\*)")

file(GLOB_RECURSE files "${SOURCE_DIR}/*.h" "${SOURCE_DIR}/*.hpp" "${SOURCE_DIR}/*.cpp")
list(LENGTH files count)
if(count EQUAL 0)
    message(FATAL_ERROR "No file found under ${SOURCE_DIR}")
endif()
set(faults "")
foreach(file IN LISTS files)
    file(RELATIVE_PATH shown "${SOURCE_DIR}" "${file}")
    if(shown IN_LIST allowed)
        continue()
    endif()
    file(STRINGS "${file}" lines REGEX "${pumping}")
    foreach(line IN LISTS lines)
        if(line MATCHES "${comment}")
            continue()
        endif()
        string(STRIP "${line}" line)
        string(APPEND faults "\n  ${shown}: ${line}")
    endforeach()
endforeach()

if(faults)
    message(FATAL_ERROR "Events let through outside the progress pump (use HXProgressPump):${faults}")
endif()
message(STATUS "${count} files under ${SOURCE_DIR} checked")
