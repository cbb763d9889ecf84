# Writes OUT, a C++ source holding the bytes of IN as SYM in namespace NS.
file(READ ${IN} hex HEX)
string(LENGTH "${hex}" hexlen)
math(EXPR size "${hexlen} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string(REGEX REPLACE "(0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,)" "\\1\n" bytes "${bytes}")
if(size EQUAL 0)
  set(bytes "0")
endif()
file(WRITE ${OUT}
"#include \"${HEADER}\"
namespace ${NS} {
namespace {
alignas(16) const unsigned char data[] = {
${bytes}};
}  // namespace
const std::span<const unsigned char> ${SYM}{data, ${size}};
}  // namespace ${NS}
")
