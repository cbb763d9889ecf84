# Joins the parts of the page script, in their order, into one script.
#
#   cmake -DOUT=<file> [-DBUILD_CONFIG=<build_config.h>] -P assemble-page-script.cmake
#
# The platform domain is read from the build configuration header, so the
# script never spells it on its own: each "@MV_PLATFORM_DOMAIN@" in a part
# becomes that domain.
if(NOT OUT)
  message(FATAL_ERROR "assemble-page-script: OUT is not set")
endif()
if(NOT BUILD_CONFIG)
  set(BUILD_CONFIG ${CMAKE_CURRENT_LIST_DIR}/../config/include/config/build_config.h)
endif()

file(STRINGS ${BUILD_CONFIG} domain_line REGEX "^#define MV_PLATFORM_DOMAIN \"[^\"]+\"$")
if(NOT domain_line MATCHES "^#define MV_PLATFORM_DOMAIN \"([^\"]+)\"$")
  message(FATAL_ERROR "assemble-page-script: no platform domain in ${BUILD_CONFIG}")
endif()
set(domain ${CMAKE_MATCH_1})

include(${CMAKE_CURRENT_LIST_DIR}/page/parts.cmake)

set(script "// The page script, assembled from scripts/page at build time.\n")
foreach(part IN LISTS MV_PAGE_SCRIPT_PARTS)
  file(READ ${CMAKE_CURRENT_LIST_DIR}/page/${part} text)
  if(NOT text MATCHES "^//")
    message(FATAL_ERROR "assemble-page-script: ${part} does not begin with its comment block")
  endif()
  string(REPLACE "@MV_PLATFORM_DOMAIN@" "${domain}" text "${text}")
  string(APPEND script "\n${text}")
endforeach()
if(script MATCHES "@MV_[A-Z_]+@")
  message(FATAL_ERROR "assemble-page-script: unreplaced ${CMAKE_MATCH_0}")
endif()

file(WRITE ${OUT} "${script}")
