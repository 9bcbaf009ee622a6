# The room window against kivora-localnet, with the load tool as the posters.
target_link_libraries(${name} PRIVATE kivora_rooms_ui kivora_rooms kivora_display Qt6::Widgets)
add_dependencies(${name} kivora-localnet bench_localnet_load)
target_compile_definitions(${name} PRIVATE
  KIVORA_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
  KIVORA_LOCALNET_PROGRAM="$<TARGET_FILE:kivora-localnet>"
  KIVORA_LOAD_TOOL="$<TARGET_FILE:bench_localnet_load>")
