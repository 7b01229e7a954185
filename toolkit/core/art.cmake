# Pictures of the toolkit core: the frame-button strip, built in by
# embedded_art.cpp without its PNG signature; the start-up adds it back.
vidmora_embed_art(vidmora_toolkit_core SOURCE ${CMAKE_CURRENT_SOURCE_DIR}/embedded_art.cpp
  PICTURES frame_buttons 729 20)
