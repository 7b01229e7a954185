# The main window's pictures: every art/app/*.svg rendered to PNG at its own
# size at build time and built into the program by one generated assembler
# file (.incbin), so no picture travels as a C++ array. The play bar's
# background stays a PNG: the host decodes either kind, and a PNG keeps the
# gradient free of JPEG blocks.
file(GLOB app_art_svgs CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/art/app/*.svg)
set(app_art_dir ${CMAKE_CURRENT_BINARY_DIR}/art)
set(app_art_pngs)
set(app_art_asm ".pushsection .rodata.vidmora_app_art,\"a\",@progbits\n")
set(app_art_table "")
foreach(svg ${app_art_svgs})
  get_filename_component(name ${svg} NAME_WE)
  set(png ${app_art_dir}/${name}.png)
  vidmora_render_svg(SVG ${svg} PNG ${png})
  list(APPEND app_art_pngs ${png})
  string(APPEND app_art_asm ".balign 16\nvidmora_app_art_${name}_begin:\n.incbin \"${png}\"\nvidmora_app_art_${name}_end:\n")
  string(APPEND app_art_table ".quad app_art_name_${name}, vidmora_app_art_${name}_begin, vidmora_app_art_${name}_end\n")
  string(APPEND app_art_names "app_art_name_${name}: .asciz \"${name}\"\n")
endforeach()
list(LENGTH app_art_svgs app_art_count)
# The table holds addresses, which a position-independent program fixes at
# load time: it lives in relocatable read-only data, not beside the pictures.
string(APPEND app_art_asm
  "${app_art_names}.popsection\n"
  ".pushsection .data.rel.ro.vidmora_app_art,\"aw\",@progbits\n"
  ".balign 8\n.globl vidmora_app_art_table\n.hidden vidmora_app_art_table\nvidmora_app_art_table:\n"
  "${app_art_table}.quad 0, 0, 0\n.popsection\n"
  ".section .note.GNU-stack,\"\",@progbits\n")
file(GENERATE OUTPUT ${app_art_dir}/app_art.S CONTENT "${app_art_asm}")
add_custom_target(vidmora_app_art DEPENDS ${app_art_pngs})
set_source_files_properties(${app_art_dir}/app_art.S PROPERTIES OBJECT_DEPENDS "${app_art_pngs}" GENERATED TRUE)
