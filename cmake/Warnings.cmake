add_compile_options(-Wall -Wextra)
if(MARIGOLD_WERROR)
  add_compile_options(-Werror)
endif()
if(MARIGOLD_SANITIZE)
  # No vptr check: JavaScriptCore is built without RTTI and releases its shared
  # pointers through our (instrumented) copy of libstdc++'s inline code, which
  # the check then takes for a bad object.
  add_compile_options(-fsanitize=address,undefined -fno-sanitize=vptr -fno-omit-frame-pointer
                      -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    # clang 14 cannot emit the function check's type data for coroutine frames.
    add_compile_options(-fno-sanitize=function)
  endif()
endif()
