# Writes a C++ source holding the bytes of a file, so the program carries its own
# sample capture and replays it from any directory.
#   cmake -DINPUT=sample.nmea -DOUTPUT=sample_data.cpp -P embed.cmake
file(READ "${INPUT}" hex HEX)
string(LENGTH "${hex}" digits)
math(EXPR size "${digits} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
# Twenty bytes to a line keeps the generated file readable.
string(REGEX REPLACE "((0x[0-9a-f][0-9a-f],){20})" "\\1\n    " bytes "${bytes}")
file(WRITE "${OUTPUT}.tmp"
"// Generated from ${INPUT} by embed.cmake: do not edit.
#include \"data/sample.h\"

namespace kalder_tool {
namespace {
const unsigned char kSample[${size} + 1] = {
    ${bytes}0x00};
}  // namespace

const unsigned char* SampleData() { return kSample; }
std::size_t SampleSize() { return ${size}; }

}  // namespace kalder_tool
")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
