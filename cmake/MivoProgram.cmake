# mivo_add_program(NAME <target> DESTINATION <install folder> SOURCES ... LIBRARIES ...)
# A windowless program: GUI subsystem on Windows (no console), a plain program on Linux.
# The platform's entry point comes from platform/entry_<platform>.cpp and calls MivoMain().
function(mivo_add_program)
    cmake_parse_arguments(ARG "" "NAME;DESTINATION" "SOURCES;LIBRARIES" ${ARGN})
    add_executable(${ARG_NAME} ${ARG_SOURCES}
        ${PROJECT_SOURCE_DIR}/platform/entry_${MIVO_PLATFORM}.cpp)
    target_link_libraries(${ARG_NAME} PRIVATE ${ARG_LIBRARIES})
    if(WIN32)
        target_link_options(${ARG_NAME} PRIVATE -mwindows)
    endif()
    install(TARGETS ${ARG_NAME} RUNTIME DESTINATION ${ARG_DESTINATION})
endfunction()
