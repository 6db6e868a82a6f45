# Writes OUTPUT: a C++ source defining NAMESPACE::SYMBOL as the bytes of INPUT
# followed by a NUL, and NAMESPACE::SYMBOLLength as the number of bytes.
file(READ ${INPUT} content HEX)
string(LENGTH "${content}" hexLength)
math(EXPR byteCount "${hexLength} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," bytes "${content}")
# One line per 32 bytes keeps the generated file readable by tools.
string(REGEX REPLACE "(('[^']+',){32})" "\\1\n" bytes "${bytes}")
file(WRITE ${OUTPUT}
    "// Generated from ${INPUT}; do not edit.\n"
    "#include <cstddef>\n"
    "namespace ${NAMESPACE}\n{\n"
    "extern const char ${SYMBOL}[];\n"
    "extern const std::size_t ${SYMBOL}Length;\n"
    "const char ${SYMBOL}[] = {\n${bytes}'\\0' };\n"
    "const std::size_t ${SYMBOL}Length = ${byteCount};\n"
    "}\n")
