# The load tool starts the kivora-localnet program as a separate process.
add_dependencies(${name} kivora-localnet)
target_compile_definitions(${name} PRIVATE
  KIVORA_LOCALNET_PROGRAM="$<TARGET_FILE:kivora-localnet>")
target_link_libraries(${name} PRIVATE kivora_cams)
