# Real-mode DOS programs built from our C++ and nasm sources: g++ -m16 -march=i386 freestanding,
# GNU ld with src/dos/real_mode.ld, objcopy to the flat near group NAME.bin and its description
# NAME.info (dos/exe_info.h), which the executable writer turns into an MZ executable.

set(DIALTONE_REAL_MODE_FLAGS
  -m16 -march=i386 -std=c++20 -Os -ffreestanding -nostdlib
  -fno-exceptions -fno-rtti -fno-pie -fno-pic -fno-stack-protector
  -fno-asynchronous-unwind-tables -fno-unwind-tables -fno-threadsafe-statics
  -fno-tree-loop-distribute-patterns -fno-common -mpreferred-stack-boundary=2
  -ffunction-sections -fdata-sections -fcallgraph-info=su -Wall -Wextra -Werror)

# dialtone_real_mode_program(NAME CXX file... ASM file... [INCLUDE dir...] [STACK bytes])
function(dialtone_real_mode_program name)
  cmake_parse_arguments(RM "" "STACK" "CXX;ASM;INCLUDE" ${ARGN})
  set(_objects)
  set(_dir ${CMAKE_CURRENT_BINARY_DIR}/${name}.objects)
  file(MAKE_DIRECTORY ${_dir})
  set(_includes)
  foreach(_inc ${RM_INCLUDE})
    list(APPEND _includes -I${_inc})
  endforeach()
  foreach(_src ${RM_CXX})
    file(RELATIVE_PATH _rel ${PROJECT_SOURCE_DIR} ${_src})
    string(REPLACE "/" "_" _obj ${_rel})
    set(_obj ${_dir}/${_obj}.o)
    add_custom_command(OUTPUT ${_obj}
      COMMAND ${DIALTONE_DOS_CXX} ${DIALTONE_REAL_MODE_FLAGS} ${_includes}
        -MD -MF ${_obj}.d -c ${_src} -o ${_obj}
      DEPENDS ${_src} DEPFILE ${_obj}.d
      COMMENT "Real mode: ${_rel}" VERBATIM)
    list(APPEND _objects ${_obj})
  endforeach()
  foreach(_src ${RM_ASM})
    file(RELATIVE_PATH _rel ${PROJECT_SOURCE_DIR} ${_src})
    string(REPLACE "/" "_" _obj ${_rel})
    set(_obj ${_dir}/${_obj}.o)
    add_custom_command(OUTPUT ${_obj}
      COMMAND ${DIALTONE_NASM} -f elf32 -w+all -o ${_obj} ${_src}
      DEPENDS ${_src} COMMENT "Real mode: ${_rel}" VERBATIM)
    list(APPEND _objects ${_obj})
  endforeach()
  set(_stack)
  if(RM_STACK)
    set(_stack --defsym=dosStackBytes=${RM_STACK})
  endif()
  set(_elf ${CMAKE_CURRENT_BINARY_DIR}/${name}.elf)
  set(_script ${PROJECT_SOURCE_DIR}/src/dos/real_mode.ld)
  add_custom_command(OUTPUT ${_elf} ${CMAKE_CURRENT_BINARY_DIR}/${name}.bin
      ${CMAKE_CURRENT_BINARY_DIR}/${name}.info
    COMMAND ${DIALTONE_DOS_LD} -m elf_i386 -nostdlib --gc-sections --fatal-warnings -z noexecstack --no-warn-rwx-segments ${_stack}
      -T ${_script} -Map ${CMAKE_CURRENT_BINARY_DIR}/${name}.map -o ${_elf} ${_objects}
    COMMAND ${DIALTONE_DOS_OBJCOPY} -O binary -R .exeinfo ${_elf} ${name}.bin
    COMMAND ${DIALTONE_DOS_OBJCOPY} -O binary -j .exeinfo ${_elf} ${name}.info
    DEPENDS ${_objects} ${_script}
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
    COMMENT "Real mode: linking ${name}" VERBATIM)
  add_custom_target(${name} DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/${name}.bin)
endfunction()
