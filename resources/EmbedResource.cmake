# Writes a C++ source that holds the bytes of a file.
#   cmake -DINPUT=<file> -DOUTPUT=<file.cpp> -DSYMBOL=<name> -P EmbedResource.cmake
# defines  const unsigned char <name>Data[]  (the bytes and a closing zero)
# and      const std::size_t <name>Size      (the number of bytes of the file).
file(READ "${INPUT}" hex HEX)
string(LENGTH "${hex}" digits)
math(EXPR size "${digits} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string(REGEX REPLACE "((0x..,){20})" "\\1\n    " bytes "${bytes}")
file(WRITE "${OUTPUT}.tmp"
"// Generated from ${INPUT}; do not edit.
#include <cstddef>

extern const unsigned char ${SYMBOL}Data[];
extern const std::size_t ${SYMBOL}Size;

const unsigned char ${SYMBOL}Data[] = {
    ${bytes}0x00
};
const std::size_t ${SYMBOL}Size = ${size};
")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
