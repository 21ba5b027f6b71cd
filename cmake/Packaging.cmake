# What an installed tree holds besides the programs, split into the two release archives
# (cmake/make_archives.py, run by scripts/release):
#
# component "programs", what the programs own; unpacking it over an installation upgrades it:
#   mivodesk(.exe)            the composer, started at logon
#   data/wmivo(.exe)          the fetcher, started by the composer
#   weatherpic/               the weather panel's background and condition pictures
#   help/weather.html         the help page the composer opens when there is no forecast
#   README.md, licences/      how to install and run it; the licences of what the programs hold
#   install.cmd, mivo-logon.xml   Windows: the installer with permissions, the logon task
#
# component "starterkit", what the operator edits; a first installation only:
#   data/mivo.ini data/gg.txt data/sf.txt    the samples (from the demo kit)
#   desk/ ico/ icobig/ info/ bj/ gg/ mivo/   the picture folders (the demo kit fills them)

install(DIRECTORY ${PROJECT_SOURCE_DIR}/demo/weatherpic/ DESTINATION weatherpic
    COMPONENT programs FILES_MATCHING PATTERN "*.png")
install(FILES ${PROJECT_SOURCE_DIR}/help/weather.html DESTINATION help COMPONENT programs)
install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION . COMPONENT programs)
if(WIN32)
    # In the forms Windows' tools read: the script with CR LF, the task in UTF-16.
    find_package(Python3 REQUIRED COMPONENTS Interpreter)
    set(setup ${PROJECT_BINARY_DIR}/setup)
    add_custom_command(
        OUTPUT ${setup}/install.cmd ${setup}/mivo-logon.xml
        COMMAND ${CMAKE_COMMAND} -E make_directory ${setup}
        COMMAND Python3::Interpreter ${PROJECT_SOURCE_DIR}/cmake/windows_text.py crlf
                ${PROJECT_SOURCE_DIR}/setup/install.cmd ${setup}/install.cmd
        COMMAND Python3::Interpreter ${PROJECT_SOURCE_DIR}/cmake/windows_text.py utf16
                ${PROJECT_SOURCE_DIR}/setup/mivo-logon.xml ${setup}/mivo-logon.xml
        DEPENDS ${PROJECT_SOURCE_DIR}/setup/install.cmd ${PROJECT_SOURCE_DIR}/setup/mivo-logon.xml
                ${PROJECT_SOURCE_DIR}/cmake/windows_text.py
        COMMENT "Writing install.cmd and mivo-logon.xml for Windows")
    add_custom_target(mivo_setup_files ALL DEPENDS ${setup}/install.cmd ${setup}/mivo-logon.xml)
    install(FILES ${setup}/install.cmd ${setup}/mivo-logon.xml DESTINATION . COMPONENT programs)
    # The programs link the mingw-w64 runtime statically; its licence asks for its notice.
    set(mingw_notice /usr/share/doc/mingw-w64-x86-64-dev/copyright)
    if(NOT EXISTS ${mingw_notice})
        message(FATAL_ERROR "${mingw_notice} is missing: the Windows programs archive needs the "
                            "mingw-w64 runtime's licence (Debian package mingw-w64-x86-64-dev)")
    endif()
    install(FILES ${mingw_notice} DESTINATION licences RENAME mingw-w64-runtime.txt
        COMPONENT programs)
endif()

# The composer stops with an error when one of its picture folders is missing; an empty one only
# skips its layer. So every folder is there, even where the demo kit puts nothing.
foreach(folder IN ITEMS desk ico icobig info bj gg mivo)
    install(DIRECTORY DESTINATION ${folder} COMPONENT starterkit)
endforeach()
