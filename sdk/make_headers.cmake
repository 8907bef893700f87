# Writes the installable SDK headers: each source header copied into one flat
# directory, its includes of other SDK headers rewritten to sibling names, so
# that a host needs only -I <prefix>/include and #include <meshfx/meshfx.h>.
# Fails when an SDK header includes anything of the library that is not SDK.
#
# cmake -DSOURCE_DIR=... -DOUTPUT_DIR=... -DHEADERS=framework/effect.h,framework/host.h,...
#       -DFOLDERS=mesh,gl,... -P make_headers.cmake
# (HEADERS and FOLDERS are the SDK headers and the folders of layers.txt.)
foreach(var SOURCE_DIR OUTPUT_DIR HEADERS FOLDERS)
    if(NOT DEFINED ${var})
        message(FATAL_ERROR "make_headers.cmake: ${var} is not set")
    endif()
endforeach()

string(REPLACE "," ";" HEADERS "${HEADERS}")
string(REPLACE "," "|" FOLDERS "${FOLDERS}")
file(MAKE_DIRECTORY "${OUTPUT_DIR}")
foreach(header IN LISTS HEADERS)
    file(READ "${SOURCE_DIR}/${header}" text)
    string(REGEX MATCHALL "#include \"[^\"]+\"" includes "${text}")
    foreach(directive IN LISTS includes)
        string(REGEX REPLACE "#include \"([^\"]+)\"" "\\1" path "${directive}")
        list(FIND HEADERS "${path}" found)
        if(found EQUAL -1)
            message(FATAL_ERROR "${header} includes \"${path}\", which is not an SDK header; "
                                "the SDK headers may include only each other and system headers")
        endif()
        get_filename_component(name "${path}" NAME)
        string(REPLACE "${directive}" "#include \"${name}\"" text "${text}")
    endforeach()
    if(text MATCHES "#include <((${FOLDERS})/[^>]+|GL/glew\\.h)>")
        message(FATAL_ERROR "${header} includes <${CMAKE_MATCH_1}>, which a host does not have")
    endif()
    get_filename_component(name "${header}" NAME)
    file(WRITE "${OUTPUT_DIR}/${name}" "${text}")
endforeach()
