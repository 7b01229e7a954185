# Pictures of the toolkit: art/*.svg rendered to PNG at build time and built
# into the library by embedded_art.cpp (.incbin). The frame-button strip is
# stored without its 8-byte PNG signature; the start-up adds it back.
find_program(RSVG_CONVERT rsvg-convert REQUIRED)
set(toolkit_art_dir ${CMAKE_CURRENT_BINARY_DIR}/art)
set(frame_strip_png ${toolkit_art_dir}/frame_buttons.png)
set(frame_strip_data ${toolkit_art_dir}/frame_buttons.pngdata)
add_custom_command(
  OUTPUT ${frame_strip_png} ${frame_strip_data}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${toolkit_art_dir}
  COMMAND ${RSVG_CONVERT} -w 729 -h 20 -o ${frame_strip_png} ${PROJECT_SOURCE_DIR}/art/frame_buttons.svg
  COMMAND dd if=${frame_strip_png} of=${frame_strip_data} bs=8 skip=1 status=none
  DEPENDS ${PROJECT_SOURCE_DIR}/art/frame_buttons.svg
  COMMENT "Rendering the frame-button strip"
  VERBATIM)
add_custom_target(vidmora_toolkit_art DEPENDS ${frame_strip_data})
add_dependencies(vidmora_toolkit_core vidmora_toolkit_art)
set_source_files_properties(${CMAKE_CURRENT_SOURCE_DIR}/embedded_art.cpp PROPERTIES
  OBJECT_DEPENDS ${frame_strip_data}
  COMPILE_DEFINITIONS VIDMORA_FRAME_STRIP_DATA="${frame_strip_data}")
