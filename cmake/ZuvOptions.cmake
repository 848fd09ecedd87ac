# Warnings and sanitizers for every target of the project.
add_library(zuv_warnings INTERFACE)
if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
  target_compile_options(zuv_warnings INTERFACE -Wall -Wextra $<$<BOOL:${ZUV_WERROR}>:-Werror>)
endif()

if(ZUV_SANITIZE)
  add_compile_options(-fsanitize=${ZUV_SANITIZE} -fno-omit-frame-pointer -fno-sanitize-recover=all)
  add_link_options(-fsanitize=${ZUV_SANITIZE})
endif()
