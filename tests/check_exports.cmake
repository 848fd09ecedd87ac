# Fails unless the dynamic symbol table of LIB defines exactly the expected
# ZUV_ functions.
set(expected ZUV_check ZUV_code_name ZUV_convert ZUV_convert_ex ZUV_convert_opt ZUV_convert_utf16
  ZUV_detect ZUV_detect_opt ZUV_filter ZUV_name_at ZUV_name_known ZUV_name_roles ZUV_stream_close
  ZUV_stream_feed ZUV_stream_finish ZUV_stream_follows ZUV_stream_fork ZUV_stream_info
  ZUV_stream_open ZUV_stream_open_opt ZUV_stream_pump ZUV_stream_report ZUV_stream_room)
execute_process(COMMAND ${NM} -D --defined-only ${LIB} OUTPUT_VARIABLE out RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "nm failed on ${LIB}")
endif()
string(REPLACE "\n" ";" lines "${out}")
set(found "")
foreach(line IN LISTS lines)
  if(line MATCHES "^[0-9a-fA-F]+ ([A-Za-z]) (.+)$")
    set(kind "${CMAKE_MATCH_1}")
    set(name "${CMAKE_MATCH_2}")
    # Version nodes and sanitizer runtimes are not the library's own.
    if(kind STREQUAL "A" OR name MATCHES "^__(asan|ubsan|sanitizer|tsan|lsan)")
      continue()
    endif()
    list(APPEND found "${name}")
  endif()
endforeach()
list(SORT found)
if(NOT found STREQUAL expected)
  message(FATAL_ERROR "exported: ${found}\nexpected: ${expected}")
endif()
message(STATUS "exports: ${found}")
