# Every library of src/ has an include root of its own: a folder in the build tree that holds a
# link to each of the library's source folders and nothing else. A target sees a header as
# "vpc/machine.h" only if it links the library that owns vpc/, so a library's dependencies are
# the ones its target_link_libraries line states (tests/layout/include_graph_test.cpp checks the
# sources against the table of allowed folder pairs as well).
#
# dialtone_include_root(<target> <folder>...): <folder> is a path under src/.
function(dialtone_include_root target)
  set(_root ${PROJECT_BINARY_DIR}/include/${target})
  foreach(_folder ${ARGN})
    if(NOT IS_DIRECTORY ${PROJECT_SOURCE_DIR}/src/${_folder})
      message(FATAL_ERROR "dialtone_include_root(${target}): no folder src/${_folder}")
    endif()
    get_filename_component(_parent ${_root}/${_folder} DIRECTORY)
    file(MAKE_DIRECTORY ${_parent})
    if(NOT IS_SYMLINK ${_root}/${_folder})
      file(CREATE_LINK ${PROJECT_SOURCE_DIR}/src/${_folder} ${_root}/${_folder} SYMBOLIC)
    endif()
  endforeach()
  get_target_property(_type ${target} TYPE)
  if(_type STREQUAL "INTERFACE_LIBRARY")
    target_include_directories(${target} INTERFACE ${_root})
  elseif(_type STREQUAL "EXECUTABLE")
    target_include_directories(${target} PRIVATE ${_root})
  else()
    target_include_directories(${target} PUBLIC ${_root})
  endif()
endfunction()
