# mivo_add_program(NAME <target> DESTINATION <install folder> DESCRIPTION <text> [MANIFEST <file>]
#                  SOURCES ... LIBRARIES ...)
# A windowless program: GUI subsystem on Windows (no console), a plain program on Linux.
# The platform's entry point comes from platform/entry_<platform>.cpp and calls MivoMain().
# On Windows the program carries a version resource with the description (and the manifest).
# It is installed as part of the "programs" component, what the programs archive holds.
function(mivo_add_program)
    cmake_parse_arguments(ARG "" "NAME;DESTINATION;DESCRIPTION;MANIFEST" "SOURCES;LIBRARIES" ${ARGN})
    set(sources ${ARG_SOURCES} ${PROJECT_SOURCE_DIR}/platform/entry_${MIVO_PLATFORM}.cpp)
    if(WIN32)
        set(MIVO_RC_NAME ${ARG_NAME})
        set(MIVO_RC_DESCRIPTION ${ARG_DESCRIPTION})
        set(MIVO_RC_MANIFEST "")
        set(MIVO_RC_MANIFEST_COMMENT "")
        if(ARG_MANIFEST)
            set(MIVO_RC_MANIFEST "1 24 \"${ARG_MANIFEST}\"")
            set(MIVO_RC_MANIFEST_COMMENT " and manifest")
        endif()
        configure_file(${PROJECT_SOURCE_DIR}/cmake/program.rc.in
            ${CMAKE_CURRENT_BINARY_DIR}/${ARG_NAME}.rc @ONLY)
        list(APPEND sources ${CMAKE_CURRENT_BINARY_DIR}/${ARG_NAME}.rc)
    endif()
    add_executable(${ARG_NAME} ${sources})
    target_link_libraries(${ARG_NAME} PRIVATE ${ARG_LIBRARIES})
    if(WIN32)
        target_link_options(${ARG_NAME} PRIVATE -mwindows)
    endif()
    install(TARGETS ${ARG_NAME} RUNTIME DESTINATION ${ARG_DESTINATION} COMPONENT programs)
endfunction()
