# cmake -DINPUT=city-codes.tsv -DOUTPUT=city_table.cpp -P GenerateCityTable.cmake
# Turns the station list (header "row<TAB>name<TAB>code", then rows 1..N) into the two arrays.
file(STRINGS "${INPUT}" lines ENCODING UTF-8)
list(POP_FRONT lines header)
if(NOT header STREQUAL "row\tname\tcode")
    message(FATAL_ERROR "${INPUT}: unexpected header '${header}'")
endif()

set(names "")
set(codes "")
set(expected_row 1)
foreach(line IN LISTS lines)
    string(REPLACE "\t" ";" fields "${line}")
    list(LENGTH fields field_count)
    if(NOT field_count EQUAL 3)
        message(FATAL_ERROR "${INPUT}: malformed line '${line}'")
    endif()
    list(GET fields 0 row)
    list(GET fields 1 name)
    list(GET fields 2 code)
    if(NOT row EQUAL expected_row OR NOT code MATCHES "^[0-9][0-9][0-9][0-9][0-9][0-9][0-9][0-9][0-9]$")
        message(FATAL_ERROR "${INPUT}: bad row '${line}'")
    endif()
    string(APPEND names "    \"${name}\",\n")
    string(APPEND codes "    \"${code}\",\n")
    math(EXPR expected_row "${expected_row} + 1")
endforeach()
math(EXPR count "${expected_row} - 1")

file(WRITE "${OUTPUT}.tmp" "// Generated from city-codes.tsv by GenerateCityTable.cmake; do not edit.
#include \"fetcher/city_table.hpp\"

namespace mivo::fetcher {

static_assert(kCityCount == ${count}, \"city-codes.tsv and kCityCount disagree\");

// Index 0 is not a row.
const std::array<std::string_view, kCityCount + 1> CityNames = {
    \"\",
${names}};

const std::array<std::string_view, kCityCount + 1> CityCodes = {
    \"\",
${codes}};

}  // namespace mivo::fetcher
")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
