# Keeps the layers honest: only the platform layer (src/platform/) and the two main.cpp files
# include Qt or QCustomPlot headers, the platform layer includes nothing above it, its private
# header stays inside it, only the shell itself and main.cpp include the shell, the program's
# top, and the core (link/, the parameter set, the command line) includes no panel or graph
# service nor the window's folders. Fails listing every include that crosses.
#   cmake -DSRC=<the src directory> -P check_includes.cmake
if(NOT SRC OR NOT IS_DIRECTORY "${SRC}")
    message(FATAL_ERROR "check_includes: SRC must name the src directory")
endif()

file(GLOB_RECURSE files RELATIVE "${SRC}" "${SRC}/*.h" "${SRC}/*.hpp" "${SRC}/*.cpp")
list(SORT files)
set(crossings 0)
foreach(file IN LISTS files)
    file(STRINGS "${SRC}/${file}" includes REGEX "^[ \t]*#[ \t]*include")
    foreach(line IN LISTS includes)
        set(why "")
        if(file MATCHES "^platform/")
            if(line MATCHES "#[ \t]*include[ \t]*\"([^\"]*)\"" AND NOT CMAKE_MATCH_1 MATCHES "^platform/")
                set(why "the platform layer includes a header above it")
            endif()
        else()
            if(NOT file MATCHES "^(cli/)?main\\.cpp$"
                    AND line MATCHES "#[ \t]*include[ \t]*[<\"](Q[A-Za-z]|q[a-z0-9_]*\\.h)")
                set(why "Qt or QCustomPlot outside the platform layer")
            elseif(line MATCHES "platform/panelstate\\.h")
                set(why "the panel services' private header outside the platform layer")
            elseif(NOT file MATCHES "^shell/" AND NOT file STREQUAL "main.cpp"
                    AND line MATCHES "#[ \t]*include[ \t]*\"shell/")
                set(why "a layer below the shell includes the shell")
            elseif(file MATCHES "^(link/|cli/|params/paramset\\.cpp$|recorder/recfile\\.cpp$)"
                    AND line MATCHES "#[ \t]*include[ \t]*\"([^\"]*)\"")
                # The serial, timing and plain file services are all the core may use below it.
                set(inc "${CMAKE_MATCH_1}")
                if(inc MATCHES "^(views|calib)/"
                        OR (inc MATCHES "^platform/" AND NOT inc MATCHES
                        "^platform/(serial/|rs232\\.h|eventloop\\.h|cp1252\\.h|textfile\\.h|boundedtext\\.h|callback\\.h)"))
                    set(why "the core includes a panel or graph service or the window's side")
                endif()
            endif()
        endif()
        if(why)
            string(STRIP "${line}" line)
            message("src/${file}: ${line}: ${why}")
            math(EXPR crossings "${crossings} + 1")
        endif()
    endforeach()
endforeach()

if(crossings GREATER 0)
    message(FATAL_ERROR "${crossings} includes cross the layer boundary")
endif()
list(LENGTH files count)
message("${count} files, no include crosses the layer boundary")
