# What an installed tree holds besides the programs, split into the two release archives
# (cmake/make_archives.py, run by scripts/release):
#
# component "programs", what the programs own and the operator never edits; unpacking it over an
# installation upgrades it:
#   mivodesk(.exe)            the composer, started at logon
#   data/wmivo(.exe)          the fetcher, started by the composer
#   help/weather.html         the help page the composer opens when there is no forecast
#   README.md, licences/      how to install and run it; the licences of what the programs hold
#   install.cmd               Windows: the installer with permissions
#
# component "starterkit", what the operator edits or may change; a first installation only
# (install.cmd copies each of it only where the install folder has none yet):
#   data/mivo.ini data/gg.txt data/sf.txt    the samples (from the demo kit)
#   desk/ ico/ icobig/ info/ bj/ gg/ mivo/   the picture folders (the demo kit fills them)
#   weatherpic/               the weather panel's background and condition pictures
#   mivo-logon.xml            Windows: the logon task, whose paths the operator may change
#   说明图片/                  the guide's pictures of 填充方式 and 文字大小, made by mivodesk itself
#                             (scripts/guide-pictures, committed in guide/说明图片/)
#
# in both: 使用说明.txt, the operator's guide in Chinese, the same file in each archive.

install(DIRECTORY ${PROJECT_SOURCE_DIR}/demo/weatherpic/ DESTINATION weatherpic
    COMPONENT starterkit FILES_MATCHING PATTERN "*.png")
install(DIRECTORY ${PROJECT_SOURCE_DIR}/guide/说明图片/ DESTINATION 说明图片
    COMPONENT starterkit FILES_MATCHING PATTERN "*.jpg")
install(FILES ${PROJECT_SOURCE_DIR}/help/weather.html DESTINATION help COMPONENT programs)
install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION . COMPONENT programs)

# The guide as Notepad shows it right on every Windows: UTF-8 with a byte-order mark, CR LF.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
set(guide ${PROJECT_BINARY_DIR}/guide/使用说明.txt)
add_custom_command(
    OUTPUT ${guide}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/guide
    COMMAND Python3::Interpreter ${PROJECT_SOURCE_DIR}/cmake/windows_text.py notepad
            ${PROJECT_SOURCE_DIR}/guide/使用说明.txt ${guide}
    DEPENDS ${PROJECT_SOURCE_DIR}/guide/使用说明.txt ${PROJECT_SOURCE_DIR}/cmake/windows_text.py
    COMMENT "Writing the guide for Notepad")
add_custom_target(mivo_guide ALL DEPENDS ${guide})
install(FILES ${guide} DESTINATION . COMPONENT programs)
install(FILES ${guide} DESTINATION . COMPONENT starterkit)

if(WIN32)
    # In the forms Windows' tools read: the script in GBK with CR LF, the task in UTF-16.
    set(setup ${PROJECT_BINARY_DIR}/setup)
    # The script names the version it installs.
    configure_file(${PROJECT_SOURCE_DIR}/setup/install.cmd ${setup}/install.cmd.utf8 @ONLY)
    add_custom_command(
        OUTPUT ${setup}/install.cmd ${setup}/mivo-logon.xml
        COMMAND ${CMAKE_COMMAND} -E make_directory ${setup}
        COMMAND Python3::Interpreter ${PROJECT_SOURCE_DIR}/cmake/windows_text.py cmd
                ${setup}/install.cmd.utf8 ${setup}/install.cmd
        COMMAND Python3::Interpreter ${PROJECT_SOURCE_DIR}/cmake/windows_text.py utf16
                ${PROJECT_SOURCE_DIR}/setup/mivo-logon.xml ${setup}/mivo-logon.xml
        DEPENDS ${setup}/install.cmd.utf8 ${PROJECT_SOURCE_DIR}/setup/mivo-logon.xml
                ${PROJECT_SOURCE_DIR}/cmake/windows_text.py
        COMMENT "Writing install.cmd and mivo-logon.xml for Windows")
    add_custom_target(mivo_setup_files ALL DEPENDS ${setup}/install.cmd ${setup}/mivo-logon.xml)
    install(FILES ${setup}/install.cmd DESTINATION . COMPONENT programs)
    install(FILES ${setup}/mivo-logon.xml DESTINATION . COMPONENT starterkit)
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

# Everything the install step copies, so that building this one target is enough to install:
# scripts/demo builds it rather than the whole tree with its tests.
add_custom_target(mivo_installable)
add_dependencies(mivo_installable mivodesk wmivo mivo_demo_kit mivo_guide)
if(TARGET mivo_setup_files)
    add_dependencies(mivo_installable mivo_setup_files)
endif()

# The tests' installed tree (tests/CMakeLists.txt) is installed from this build: after the files
# made here.
if(TARGET mivo_weather_installed_tree)
    add_dependencies(mivo_weather_installed_tree mivo_guide)
    if(TARGET mivo_setup_files)
        add_dependencies(mivo_weather_installed_tree mivo_setup_files)
    endif()
endif()
