# The text mode's font, taken from the system's console fonts at build time, into OUT (a .cpp
# that defines frontends::kVgaFont). Used by the native front ends and by the web page.
function(dialtone_vga_font out)
  set(_fonts /usr/share/consolefonts)
  set(_font_inputs ${_fonts}/FullGreek-VGA16.psf.gz ${_fonts}/Lat15-VGA16.psf.gz
    ${_fonts}/Uni2-VGA16.psf.gz ${_fonts}/Uni3-Terminus16.psf.gz)
  find_package(Python3 REQUIRED COMPONENTS Interpreter)
  add_custom_command(
    OUTPUT ${out}
    COMMAND Python3::Interpreter ${PROJECT_SOURCE_DIR}/src/frontends/font/make_vga_font.py
      ${out} ${_font_inputs}
    DEPENDS ${PROJECT_SOURCE_DIR}/src/frontends/font/make_vga_font.py ${_font_inputs}
    COMMENT "Building the text mode font from the console fonts")
endfunction()
