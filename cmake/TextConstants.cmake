# mv_read_text_constant(<header> <name> <out-var>) reads the text of one C++
# constant written as
#
#   inline constexpr std::string_view <name> = "...";
#
# on one line, and decodes its escapes (\xHH, \\, \"), so that what the build
# (package fields, desktop entry) says comes from the same constant the
# program is compiled with. Anything it cannot read exactly is a configure
# error, never a guess.
function(mv_read_text_constant header name out)
  file(STRINGS ${header} lines REGEX "constexpr std::string_view ${name} = ")
  list(LENGTH lines count)
  if(NOT count EQUAL 1)
    message(FATAL_ERROR "${header}: expected one line defining ${name}, found ${count}")
  endif()
  # file(STRINGS) gives the line's semicolon escaped.
  if(NOT lines MATCHES "constexpr std::string_view ${name} = \"(([^\"\\\\]|\\\\.)*)\"\\\\?;")
    message(FATAL_ERROR "${header}: ${name} is not one plain string literal")
  endif()
  set(rest "${CMAKE_MATCH_1}")
  set(text "")
  while(rest MATCHES "^([^\\\\]*)\\\\(.*)$")
    # The first backslash: everything before it is literal.
    string(APPEND text "${CMAKE_MATCH_1}")
    set(rest "${CMAKE_MATCH_2}")
    if(rest MATCHES "^x([0-9A-Fa-f]+)(.*)$")
      set(digits "${CMAKE_MATCH_1}")
      set(after "${CMAKE_MATCH_2}")
      string(LENGTH "${digits}" digit_count)
      if(NOT digit_count EQUAL 2)
        message(FATAL_ERROR "${header}: ${name}: a hex escape must have two digits")
      endif()
      math(EXPR code "0x${digits}")
      string(ASCII ${code} byte)
      string(APPEND text "${byte}")
      set(rest "${after}")
    elseif(rest MATCHES "^([\\\\\"])(.*)$")
      string(APPEND text "${CMAKE_MATCH_1}")
      set(rest "${CMAKE_MATCH_2}")
    else()
      message(FATAL_ERROR "${header}: ${name}: unsupported escape")
    endif()
  endwhile()
  string(APPEND text "${rest}")
  if(NOT CMAKE_SCRIPT_MODE_FILE)
    set_property(DIRECTORY ${CMAKE_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${header})
  endif()
  set(${out} "${text}" PARENT_SCOPE)
endfunction()
