# Unity build: each target's sources are compiled in batches of up to sixteen files, so
# the headers and templates they share (Qt, the coroutine machinery, the record
# kit, gtest) are parsed, instantiated and compiled once per batch rather than
# once per file. Names in a source file's anonymous namespace must therefore be
# unique within its target.
option(MARIGOLD_UNITY "Compile each target's sources in batches (unity build)" ON)
set(MARIGOLD_UNITY_BATCH_SIZE 16 CACHE STRING "Source files per unity batch")

set(CMAKE_UNITY_BUILD ${MARIGOLD_UNITY})
set(CMAKE_UNITY_BUILD_BATCH_SIZE ${MARIGOLD_UNITY_BATCH_SIZE})

# Xlib's headers define macros such as Status, None, Bool, FocusIn and
# KeyPress, which break whatever code follows them in a batch: a source that
# includes one is compiled on its own. Called for every target once all are
# defined; an include added later takes effect at the next configure.
function(_marigold_unity_exclusions target)
  get_target_property(sources ${target} SOURCES)
  get_target_property(source_dir ${target} SOURCE_DIR)
  foreach(source IN LISTS sources)
    if(NOT source MATCHES "\\.(cpp|cc|cxx)$")
      continue()
    endif()
    cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${source_dir} OUTPUT_VARIABLE path)
    if(NOT EXISTS ${path})
      continue()
    endif()
    file(STRINGS ${path} x11_includes REGEX "^[ \t]*#[ \t]*include[ \t]*<X11/X")
    if(x11_includes)
      set_property(SOURCE ${path} TARGET_DIRECTORY ${target} PROPERTY SKIP_UNITY_BUILD_INCLUSION ON)
    endif()
  endforeach()
endfunction()

function(marigold_unity_exclusions_under dir)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(NOT type STREQUAL "INTERFACE_LIBRARY")
      _marigold_unity_exclusions(${target})
    endif()
  endforeach()
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(subdir IN LISTS subdirs)
    marigold_unity_exclusions_under(${subdir})
  endforeach()
endfunction()

# g++ takes every source of a batch for a header, and warns about a class there
# with a member whose type lives in an anonymous namespace; in a batch that is
# the source's own anonymous namespace, which is fine.
if(MARIGOLD_UNITY AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  add_compile_options(-Wno-subobject-linkage)
endif()
