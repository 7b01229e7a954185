# Pictures drawn as SVG in art/ and rendered to PNG at build time.
find_program(RSVG_CONVERT rsvg-convert REQUIRED)

# vidmora_render_svg(SVG <file> PNG <file> [SIZE <width> <height>]
#                    [DATA <file>] [COMMENT <text>])
#
# Adds the build step that renders SVG into PNG, at the picture's own size or
# at SIZE. With DATA it also writes the same PNG stream without its 8-byte
# signature: the toolkit builds its strips in that way and adds the signature
# back when it decodes them.
function(vidmora_render_svg)
  cmake_parse_arguments(R "" "SVG;PNG;DATA;COMMENT" "SIZE" ${ARGN})
  get_filename_component(dir ${R_PNG} DIRECTORY)
  set(size_flags)
  if(R_SIZE)
    list(GET R_SIZE 0 width)
    list(GET R_SIZE 1 height)
    set(size_flags -w ${width} -h ${height})
  endif()
  set(outputs ${R_PNG})
  set(strip_signature)
  if(R_DATA)
    list(APPEND outputs ${R_DATA})
    set(strip_signature COMMAND dd if=${R_PNG} of=${R_DATA} bs=8 skip=1 status=none)
  endif()
  if(NOT R_COMMENT)
    file(RELATIVE_PATH R_COMMENT ${PROJECT_SOURCE_DIR} ${R_SVG})
    set(R_COMMENT "Rendering ${R_COMMENT}")
  endif()
  add_custom_command(
    OUTPUT ${outputs}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${dir}
    COMMAND ${RSVG_CONVERT} ${size_flags} -o ${R_PNG} ${R_SVG}
    ${strip_signature}
    DEPENDS ${R_SVG}
    COMMENT "${R_COMMENT}"
    VERBATIM)
endfunction()

# vidmora_embed_art(<library> SOURCE <file.cpp> PICTURES <name> <width> <height> ...)
#
# Renders each art/<name>.svg at its size, without the PNG signature, and
# hands the file to SOURCE, which builds it in with VIDMORA_EMBED
# (toolkit/core/embed_data.h): the path comes as the definition
# VIDMORA_<NAME>_DATA, and SOURCE is compiled again when a picture changes.
function(vidmora_embed_art library)
  cmake_parse_arguments(E "" "SOURCE" "PICTURES" ${ARGN})
  set(dir ${CMAKE_CURRENT_BINARY_DIR}/art)
  set(data_files)
  set(definitions)
  while(E_PICTURES)
    list(POP_FRONT E_PICTURES name width height)
    set(data ${dir}/${name}.pngdata)
    vidmora_render_svg(SVG ${PROJECT_SOURCE_DIR}/art/${name}.svg PNG ${dir}/${name}.png
      SIZE ${width} ${height} DATA ${data})
    list(APPEND data_files ${data})
    string(TOUPPER ${name} upper)
    list(APPEND definitions "VIDMORA_${upper}_DATA=\"${data}\"")
  endwhile()
  get_filename_component(source_name ${E_SOURCE} NAME_WE)
  add_custom_target(${library}_${source_name} DEPENDS ${data_files})
  add_dependencies(${library} ${library}_${source_name})
  set_source_files_properties(${E_SOURCE} PROPERTIES
    OBJECT_DEPENDS "${data_files}"
    COMPILE_DEFINITIONS "${definitions}")
endfunction()
