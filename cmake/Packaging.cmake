# What an installed tree holds besides the programs, and the release bundles made from it.
#
#   mivodesk(.exe)            the composer, started at logon
#   data/wmivo(.exe)          the fetcher, started by the composer
#   data/mivo.ini             the café's settings (the demo kit's sample)
#   desk/ ico/ icobig/ info/ bj/ gg/ mivo/   the picture folders (the demo kit fills them)
#   weatherpic/               the weather panel's background and condition pictures

install(DIRECTORY ${PROJECT_SOURCE_DIR}/demo/weatherpic/ DESTINATION weatherpic
    FILES_MATCHING PATTERN "*.png")

# The composer stops with an error when one of its picture folders is missing; an empty one only
# skips its layer. So every folder is there, even where the demo kit puts nothing.
foreach(folder IN ITEMS desk ico icobig info bj gg mivo)
    install(DIRECTORY DESTINATION ${folder})
endforeach()

# Release bundles (scripts/release): a zip of the Windows build, a tarball of the Linux build,
# each unpacking into one folder that holds the tree above.
set(CPACK_PACKAGE_NAME mivo)
set(CPACK_PACKAGE_VENDOR mivo)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
if(WIN32)
    set(CPACK_GENERATOR ZIP)
    set(CPACK_PACKAGE_FILE_NAME mivo-${PROJECT_VERSION}-windows)
else()
    set(CPACK_GENERATOR TGZ)
    set(CPACK_PACKAGE_FILE_NAME mivo-${PROJECT_VERSION}-linux)
endif()
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR}/release)
set(CPACK_VERBATIM_VARIABLES ON)
include(CPack)
