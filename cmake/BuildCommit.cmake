# Writes OUTPUT from TEMPLATE with DIALTONE_COMMIT set to the commit SOURCE_DIR is checked out
# at ("" outside a git checkout), marked when the tracked files differ from it. Leaves OUTPUT
# untouched when it already says so, so that nothing relinks for nothing.
set(DIALTONE_COMMIT "")
find_package(Git QUIET)
if(GIT_FOUND)
  # Only the sources' own checkout: an unpacked source archive inside another one has none.
  execute_process(COMMAND ${GIT_EXECUTABLE} -C ${SOURCE_DIR} rev-parse --show-toplevel
      --short=12 HEAD
    OUTPUT_VARIABLE _lines OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE _failed
    ERROR_QUIET)
  string(REPLACE "\n" ";" _lines "${_lines}")
  list(LENGTH _lines _count)
  if(NOT _failed AND _count EQUAL 2)
    list(GET _lines 0 _top)
    list(GET _lines 1 _commit)
    file(REAL_PATH "${_top}" _top)
    file(REAL_PATH "${SOURCE_DIR}" SOURCE_DIR)
  endif()
  if(NOT _failed AND _count EQUAL 2 AND _top STREQUAL SOURCE_DIR)
    set(DIALTONE_COMMIT "${_commit}")
    execute_process(COMMAND ${GIT_EXECUTABLE} -C ${SOURCE_DIR} status --porcelain
        --untracked-files=no
      OUTPUT_VARIABLE _changes OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    if(_changes)
      string(APPEND DIALTONE_COMMIT ", with changes")
    endif()
  endif()
endif()
configure_file(${TEMPLATE} ${OUTPUT}.new @ONLY)
file(COPY_FILE ${OUTPUT}.new ${OUTPUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUTPUT}.new)
